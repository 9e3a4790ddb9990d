// The golden vectors' network inputs, rebuilt bit for bit from their PNG images with the
// preprocessing tests/data/golden/README.md describes (compile without fused multiply-add):
//   det: planes B, G, R; (byte * float(1/255) - 0.5) / 0.5
//   rec: planes B, G, R; 2 * (byte / 255 - 0.5); each line 48 rows high, zero to the right
//   cls: planes R, G, B; byte / 255
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorx::rt::testing {

struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // rows of R, G, B bytes
};

// An 8-bit RGB PNG; null when it cannot be read as one.
std::optional<RgbImage> read_png(const std::string& path);

// [1, 3, height, width].
std::vector<float> det_input(const RgbImage& image);
// [lines, 3, 48, width].
std::vector<float> rec_input(const std::vector<RgbImage>& lines, int width);
// [images, 3, height, width] of same-sized images.
std::vector<float> cls_input(const std::vector<RgbImage>& images);

} // namespace vorx::rt::testing
