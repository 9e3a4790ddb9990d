// The binary text map of detection: thresholding of the probability map and the optional
// dilation that closes one-pixel gaps. Maps are row-major bytes, 0 or 255.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vorx {

// 255 where the probability is strictly greater than `threshold` (never for NaN), else 0.
std::vector<uint8_t> threshold_map(std::span<const float> probabilities, float threshold);

// Each pixel becomes the maximum of itself and its right, lower and lower-right neighbours
// (clamped at the last column and row), so a set pixel also sets its left, upper and
// upper-left neighbours.
std::vector<uint8_t> dilate_map(std::span<const uint8_t> bitmap, int32_t width, int32_t height);

} // namespace vorx
