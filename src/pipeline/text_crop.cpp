// Perspective warp of the page into one crop per box.
#include "pipeline/text_crop.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/numeric.hpp"
#include "image/ops.hpp"

namespace vorx {

namespace {

// Euclidean distance in 32-bit floats.
float side_length(const Point& a, const Point& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The larger of two lengths; a NaN operand yields the other one.
float longer(float a, float b) { return std::fmax(a, b); }

// Truncates toward zero rather than rounding, so 254.9 becomes 254; a negative value or NaN
// becomes 0.
uint8_t clamp_to_byte(double v) {
    if (!(v > 0.0)) return 0;  // NaN too
    if (v > 255.0) return 255;
    return static_cast<uint8_t>(v);
}

} // namespace

Result<Image, OcrError> warp_perspective(const Image& page, const Transform3& inverse, int32_t width,
                                         int32_t height) {
    // A negative width or height counts as 0, which yields an empty crop that is returned before
    // any sampling.
    const uint32_t out_w = static_cast<uint32_t>(std::max(width, 0));
    const uint32_t out_h = static_cast<uint32_t>(std::max(height, 0));
    // Checked before allocating, at 3 bytes per pixel, so an oversized box fails instead of
    // allocating.
    if (!fits_image_budget(out_w, out_h, 3)) {
        return Err(OcrError::image("crop of " + std::to_string(out_w) + "x" + std::to_string(out_h) +
                                   " pixels exceeds the image memory budget"));
    }
    Image crop = new_rgb8(out_w, out_h);
    if (crop.empty()) return crop;

    // Only a page in another format is converted; otherwise `converted` stays empty and `src`
    // refers to `page`, so every read below can assume 3 bytes per pixel.
    const Image converted = page.format == PixelFormat::Rgb8 ? Image{} : to_rgb8(page);
    const Image& src = page.format == PixelFormat::Rgb8 ? page : converted;
    const int64_t src_w = src.width;
    const int64_t src_h = src.height;
    const size_t src_stride = src.row_bytes();

    const auto [i00, i01, i02, i10, i11, i12, i20, i21, i22] = inverse;
    uint8_t* out = crop.data.data();
    for (uint32_t yi = 0; yi < out_h; ++yi) {
        const double y = yi;
        for (uint32_t xi = 0; xi < out_w; ++xi, out += 3) {
            const double x = xi;
            // Homogeneous mapping: crop pixel (x, y) becomes page position (sx, sy) after division
            // by w.
            const double w = i20 * x + i21 * y + i22;
            const double sx = (i00 * x + i01 * y + i02) / w;
            const double sy = (i10 * x + i11 * y + i12) / w;
            const int64_t x0 = to_i32(std::floor(sx));
            const int64_t y0 = to_i32(std::floor(sy));
            // A pixel left of the page is skipped and keeps the value new_rgb8 gave it.
            if (x0 < 0) continue;
            // Bilinear sampling needs the right and lower neighbours. For example, sx = 10.25 and
            // sy = 4.5 give x0 = 10, y0 = 4, and weights 0.375, 0.125, 0.375 and 0.125 for p00,
            // p10, p01 and p11.
            if (x0 + 1 < src_w && y0 >= 0 && y0 + 1 < src_h) {
                const double fx = sx - static_cast<double>(x0);
                const double fy = sy - static_cast<double>(y0);
                const uint8_t* p00 = src.data.data() + static_cast<size_t>(y0) * src_stride + x0 * 3;
                const uint8_t* p10 = p00 + 3;
                const uint8_t* p01 = p00 + src_stride;
                const uint8_t* p11 = p01 + 3;
                for (int c = 0; c < 3; ++c) {
                    const double v = ((p00[c] * (1.0 - fx) * (1.0 - fy) + p10[c] * fx * (1.0 - fy)) +
                                      p01[c] * (1.0 - fx) * fy) +
                                     p11[c] * fx * fy;
                    out[c] = clamp_to_byte(v);
                }
            } else if (x0 < src_w && y0 >= 0 && y0 < src_h) {
                const uint8_t* p = src.data.data() + static_cast<size_t>(y0) * src_stride + x0 * 3;
                out[0] = p[0];
                out[1] = p[1];
                out[2] = p[2];
            }
        }
    }
    return crop;
}

Result<Image, OcrError> crop_text_box(const Image& page, const Box& box) {
    // The width comes from the longer of the top and bottom sides, and the height from the longer
    // of the left and right sides.
    const int32_t width = to_i32(longer(side_length(box[0], box[1]), side_length(box[2], box[3])));
    const int32_t height = to_i32(longer(side_length(box[0], box[3]), side_length(box[1], box[2])));

    const Transform3 transform = solve_perspective_transform(box, width, height);
    // The warp pulls each crop pixel from the page, so it needs the inverse; an inversion error is
    // returned unchanged.
    VORX_TRY_ASSIGN(const Transform3 inverse, invert_transform(transform));
    VORX_TRY_ASSIGN(Image crop, warp_perspective(page, inverse, width, height));

    // For example, a crop 20 wide and 40 high has a ratio of 2.0, so it is turned clockwise.
    if (static_cast<float>(height) / static_cast<float>(width) >= 1.5f) return rotate90_cw(crop);
    return crop;
}

} // namespace vorx
