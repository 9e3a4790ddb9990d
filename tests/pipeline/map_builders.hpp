// Small detection maps for tests: bitmaps and probability maps drawn from rectangles or text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorx::testing {

// A bitmap from rows of text: '#' is 255, anything else 0.
inline std::vector<uint8_t> bitmap_from_rows(const std::vector<std::string>& rows) {
    std::vector<uint8_t> bitmap;
    for (const auto& row : rows)
        for (char c : row) bitmap.push_back(c == '#' ? 255 : 0);
    return bitmap;
}

// Sets value `v` on the rectangle [x0, x1) x [y0, y1) of a row-major map of width `width`.
template <class T>
void fill_rect(std::vector<T>& map, int32_t width, int32_t x0, int32_t y0, int32_t x1, int32_t y1, T v) {
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) map[size_t(y) * size_t(width) + size_t(x)] = v;
}

} // namespace vorx::testing
