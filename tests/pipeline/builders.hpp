// Small fixtures for the detection tests: plain pages, and bitmaps and probability maps drawn
// from rectangles or text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/image.hpp"

namespace vorx::testing {

// A w x h page of an 8-bit `format` with every sample `value`.
inline Image solid_page(uint32_t w, uint32_t h, PixelFormat format, uint8_t value) {
    Image image;
    image.width = w;
    image.height = h;
    image.format = format;
    image.data.assign(size_t(w) * h * pixel_bytes(format), value);
    return image;
}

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
