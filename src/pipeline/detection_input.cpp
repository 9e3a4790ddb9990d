// Detection resize and normalisation.
#include "pipeline/detection_input.hpp"

#include <algorithm>
#include <string>

#include "common/numeric.hpp"
#include "common/parallel.hpp"
#include "image/ops.hpp"

namespace vorx {

namespace {

// The limit of every type but "min", from the page's longer side: 960 and 1500 for smaller
// pages, then the call's own limit when it set one, else 2000.
// Below this many pixels the normalisation runs on the calling thread alone.
constexpr size_t kParallelPixels = size_t{1} << 16;

int32_t adaptive_limit(int32_t longer, int32_t limit_side_len, bool limit_set_by_call) {
    if (longer < 960) return 960;
    if (longer < 1500) return 1500;
    return limit_set_by_call ? limit_side_len : 2000;
}

} // namespace

DetectionSize detection_size(int32_t w, int32_t h, std::string_view limit_type, int32_t limit_side_len,
                             bool limit_set_by_call) {
    const int32_t longer = std::max(w, h);
    const int32_t limit =
        limit_type == "min" ? limit_side_len : adaptive_limit(longer, limit_side_len, limit_set_by_call);
    float ratio = 1.0f;
    if (limit_type == "max") {
        if (longer > limit) ratio = static_cast<float>(limit) / static_cast<float>(longer);
    } else {
        const int32_t shorter = std::min(w, h);
        if (limit > shorter) ratio = static_cast<float>(limit) / static_cast<float>(shorter);
    }
    return {network_size(static_cast<float>(w) * ratio), network_size(static_cast<float>(h) * ratio)};
}

Result<Image, OcrError> resize_for_detection(const Image& page, std::string_view limit_type,
                                             int32_t limit_side_len, bool limit_set_by_call) {
    const DetectionSize size = detection_size(static_cast<int32_t>(page.width), static_cast<int32_t>(page.height),
                                              limit_type, limit_side_len, limit_set_by_call);
    if (size.height <= 0 || size.width <= 0) return Err(OcrError::preprocess("resize_h or resize_w <= 0"));
    // The float input tensor takes 12 bytes per pixel, more than any page format but Rgba32F.
    const uint64_t bytes_per_pixel = std::max<uint64_t>(3 * sizeof(float), pixel_bytes(page.format));
    if (!fits_image_budget(uint64_t(size.width), uint64_t(size.height), bytes_per_pixel))
        return Err(OcrError::preprocess("detection input of " + std::to_string(size.width) + "x" +
                                        std::to_string(size.height) + " exceeds the 512 MiB image budget"));
    return resize_triangle(page, uint32_t(size.width), uint32_t(size.height));
}

NdArray normalize_for_detection(const Image& image, const std::array<float, 3>& mean,
                                const std::array<float, 3>& std) {
    const size_t pixels = static_cast<size_t>(image.width) * image.height;
    NdArray input = NdArray::zeros({1, 3, image.height, image.width});
    Image converted;
    const Image* rgb = &image;
    if (image.format != PixelFormat::Rgb8) {
        converted = to_rgb8(image);
        rgb = &converted;
    }
    // Each plane's value of every byte, computed once: (byte x k - mean) / std.
    constexpr float k = 1.0f / 255.0f;  // the byte is multiplied by this, never divided by 255
    std::array<std::array<float, 256>, 3> table;
    for (size_t plane = 0; plane < 3; ++plane)
        for (size_t byte = 0; byte < 256; ++byte)
            table[plane][byte] = (static_cast<float>(byte) * k - mean[plane]) / std[plane];

    const uint8_t* src = rgb->data.data();
    float* blue = input.data().data();
    float* green = blue + pixels;
    float* red = green + pixels;
    // Pixels are independent: large pages are written in chunks on the thread team.
    const size_t chunks = pixels < kParallelPixels ? 1 : static_cast<size_t>(parallel_threads());
    parallel_for(chunks, [&](size_t chunk) {
        const RowRange range = chunk_rows(pixels, chunks, chunk);
        for (size_t i = range.begin; i < range.end; ++i) {
            const uint8_t* p = src + 3 * i;
            blue[i] = table[0][p[2]];
            green[i] = table[1][p[1]];
            red[i] = table[2][p[0]];
        }
    });
    return input;
}

} // namespace vorx
