// Rotation by quarter turns, keeping the pixel format: whole pixels are moved as fixed-size
// blocks, the quarter turns in square tiles so that reads and writes both stay in cache.
#include <algorithm>
#include <cstring>

#include "image/image.hpp"
#include "image/ops.hpp"

namespace vorx {
namespace {

constexpr uint32_t kTile = 32;

Image blank_like(const Image& image, uint32_t width, uint32_t height) {
    Image out;
    out.width = width;
    out.height = height;
    out.format = image.format;
    out.data.resize(out.row_bytes() * height);
    return out;
}

// Writes dst(x', y') = src(source_of(x', y')) for every destination pixel, tile by tile.
template <size_t N, class SourceOf> void remap(const Image& src, Image& dst, SourceOf source_of) {
    const uint8_t* in = src.data.data();
    uint8_t* out = dst.data.data();
    for (uint32_t ty = 0; ty < dst.height; ty += kTile) {
        const uint32_t y_end = std::min(dst.height, ty + kTile);
        for (uint32_t tx = 0; tx < dst.width; tx += kTile) {
            const uint32_t x_end = std::min(dst.width, tx + kTile);
            for (uint32_t y = ty; y < y_end; ++y) {
                uint8_t* row = out + (static_cast<size_t>(y) * dst.width) * N;
                for (uint32_t x = tx; x < x_end; ++x) {
                    const auto [sx, sy] = source_of(x, y);
                    std::memcpy(row + static_cast<size_t>(x) * N,
                                in + (static_cast<size_t>(sy) * src.width + sx) * N, N);
                }
            }
        }
    }
}

template <class SourceOf> void remap_any(const Image& src, Image& dst, SourceOf source_of) {
    switch (pixel_bytes(src.format)) {
    case 1: return remap<1>(src, dst, source_of);
    case 2: return remap<2>(src, dst, source_of);
    case 3: return remap<3>(src, dst, source_of);
    case 4: return remap<4>(src, dst, source_of);
    case 6: return remap<6>(src, dst, source_of);
    case 8: return remap<8>(src, dst, source_of);
    case 12: return remap<12>(src, dst, source_of);
    default: return remap<16>(src, dst, source_of);
    }
}

struct Xy {
    uint32_t x, y;
};

} // namespace

Image rotate90_cw(const Image& image) {
    Image out = blank_like(image, image.height, image.width);
    const uint32_t h = image.height;
    // Destination (x', y') = (H - 1 - y, x) holds source (x, y) = (y', H - 1 - x').
    remap_any(image, out, [h](uint32_t x, uint32_t y) { return Xy{y, h - 1 - x}; });
    return out;
}

Image rotate180(const Image& image) {
    Image out = blank_like(image, image.width, image.height);
    const uint32_t w = image.width;
    const uint32_t h = image.height;
    remap_any(image, out, [w, h](uint32_t x, uint32_t y) { return Xy{w - 1 - x, h - 1 - y}; });
    return out;
}

Image rotate90_ccw(const Image& image) {
    Image out = blank_like(image, image.height, image.width);
    const uint32_t w = image.width;
    // Destination (x', y') = (y, W - 1 - x) holds source (x, y) = (W - 1 - y', x').
    remap_any(image, out, [w](uint32_t x, uint32_t y) { return Xy{w - 1 - y, x}; });
    return out;
}

} // namespace vorx
