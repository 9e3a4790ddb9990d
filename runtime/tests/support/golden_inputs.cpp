// The golden vectors' network inputs from their PNG images.
#include "support/golden_inputs.hpp"

#include <png.h>

#include <cstdio>
#include <memory>

namespace vorx::rt::testing {

// Uses libpng's simplified API: begin_read fills width and height, and setting format to
// PNG_FORMAT_RGB before finish_read makes libpng convert the file to three bytes per pixel. Any
// failure gives nullopt.
std::optional<RgbImage> read_png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    RgbImage out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    // PNG_IMAGE_SIZE depends on image.format, so it must come after the format change; a 4x2 image
    // gives 4*3*2 = 24 bytes.
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for tightly packed rows, which is the layout sample() indexes.
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

namespace {

// Index into packed RGB rows, with no bounds check, so callers keep x and y inside the image; for
// width 4, pixel (1, 2) and channel 2 it reads byte (2*4+1)*3+2 = 29.
uint8_t sample(const RgbImage& im, int x, int y, int channel) {
    return im.rgb[(static_cast<size_t>(y) * im.width + x) * 3 + channel];
}

} // namespace

std::vector<float> det_input(const RgbImage& im) {
    const size_t plane = static_cast<size_t>(im.width) * im.height;
    std::vector<float> v(3 * plane);
    const float k = 1.0f / 255.0f;
    for (int p = 0; p < 3; ++p) {
        for (int y = 0; y < im.height; ++y) {
            for (int x = 0; x < im.width; ++x) {
                // Plane p reads channel 2 - p, so plane 0 holds blue and plane 2 red; the scaling
                // maps bytes 0..255 onto roughly -1..1.
                const float byte = sample(im, x, y, 2 - p);  // B, G, R
                v[p * plane + static_cast<size_t>(y) * im.width + x] = (byte * k - 0.5f) / 0.5f;
            }
        }
    }
    return v;
}

std::vector<float> rec_input(const std::vector<RgbImage>& lines, int width) {
    constexpr int kHeight = 48;
    const size_t plane = static_cast<size_t>(width) * kHeight;
    // Zero-filled, so lines narrower than `width` or shorter than 48 rows leave zeros there;
    // pixels beyond those bounds are dropped.
    std::vector<float> v(lines.size() * 3 * plane, 0.0f);
    for (size_t n = 0; n < lines.size(); ++n) {
        const RgbImage& im = lines[n];
        for (int p = 0; p < 3; ++p) {
            for (int y = 0; y < kHeight && y < im.height; ++y) {
                for (int x = 0; x < width && x < im.width; ++x) {
                    const float byte = sample(im, x, y, 2 - p);  // B, G, R
                    v[(n * 3 + p) * plane + static_cast<size_t>(y) * width + x] = 2.0f * (byte / 255.0f - 0.5f);
                }
            }
        }
    }
    return v;
}

std::vector<float> cls_input(const std::vector<RgbImage>& images) {
    if (images.empty()) return {};
    // Sizes come from the first image only; every other image must have the same width and height.
    const int w = images[0].width, h = images[0].height;
    const size_t plane = static_cast<size_t>(w) * h;
    std::vector<float> v(images.size() * 3 * plane);
    for (size_t n = 0; n < images.size(); ++n) {
        for (int p = 0; p < 3; ++p) {
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const float byte = sample(images[n], x, y, p);  // R, G, B
                    v[(n * 3 + p) * plane + static_cast<size_t>(y) * w + x] = byte / 255.0f;
                }
            }
        }
    }
    return v;
}

} // namespace vorx::rt::testing
