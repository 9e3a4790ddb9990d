// Thresholding and dilation of the detection map.
#include "pipeline/binary_map.hpp"

#include <algorithm>

namespace vorx {

std::vector<uint8_t> threshold_map(std::span<const float> probabilities, float threshold) {
    std::vector<uint8_t> bitmap(probabilities.size());
    // The values 0 and 255 fall on either side of the 128 cut that component labelling applies.
    for (size_t i = 0; i < probabilities.size(); ++i) bitmap[i] = probabilities[i] > threshold ? 255 : 0;
    return bitmap;
}

std::vector<uint8_t> dilate_map(std::span<const uint8_t> bitmap, int32_t width, int32_t height) {
    std::vector<uint8_t> out(bitmap.size());
    const auto w = static_cast<size_t>(width);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row0 = bitmap.data() + static_cast<size_t>(y) * w;
        // On the last row, row1 is row0 itself, so the bottom row takes only its right neighbour.
        const uint8_t* row1 = bitmap.data() + static_cast<size_t>(std::min(y + 1, height - 1)) * w;
        uint8_t* dst = out.data() + static_cast<size_t>(y) * w;
        for (int32_t x = 0; x < width; ++x) {
            // Likewise, x1 equals x in the last column: with width 3, pixel x 2 reads only column
            // 2 of both rows.
            const auto x1 = static_cast<size_t>(std::min(x + 1, width - 1));
            dst[x] = std::max({row0[x], row0[x1], row1[x], row1[x1]});
        }
    }
    return out;
}

} // namespace vorx
