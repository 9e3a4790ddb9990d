// Image: a decoded picture in the pixel format its file holds (grey or colour, with or without
// alpha, 8-bit, 16-bit or float samples), rows top to bottom, samples tightly packed in native
// byte order. The pipeline converts to 8-bit RGB wherever it reads pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorx {

enum class PixelFormat : uint8_t {
    L8, La8, Rgb8, Rgba8,          // 8-bit samples
    L16, La16, Rgb16, Rgba16,      // 16-bit samples
    Rgb32F, Rgba32F,               // 32-bit float samples
};

// Samples per pixel and bytes per sample of a format.
constexpr uint32_t channel_count(PixelFormat f) {
    switch (f) {
    case PixelFormat::L8: case PixelFormat::L16: return 1;
    case PixelFormat::La8: case PixelFormat::La16: return 2;
    case PixelFormat::Rgb8: case PixelFormat::Rgb16: case PixelFormat::Rgb32F: return 3;
    case PixelFormat::Rgba8: case PixelFormat::Rgba16: case PixelFormat::Rgba32F: return 4;
    }
    return 0;
}
constexpr uint32_t sample_bytes(PixelFormat f) {
    switch (f) {
    case PixelFormat::L8: case PixelFormat::La8: case PixelFormat::Rgb8: case PixelFormat::Rgba8: return 1;
    case PixelFormat::L16: case PixelFormat::La16: case PixelFormat::Rgb16: case PixelFormat::Rgba16: return 2;
    case PixelFormat::Rgb32F: case PixelFormat::Rgba32F: return 4;
    }
    return 0;
}
constexpr uint32_t pixel_bytes(PixelFormat f) { return channel_count(f) * sample_bytes(f); }

// Decoded pixel data may take at most this many bytes (images, canvases and crops alike).
inline constexpr uint64_t kImageByteBudget = 512ull * 1024 * 1024;

// True when width x height pixels of `bytes_per_pixel` (at least 1) bytes fit kImageByteBudget;
// exact for any 64-bit sizes.
constexpr bool fits_image_budget(uint64_t width, uint64_t height, uint64_t bytes_per_pixel) {
    const uint64_t max_pixels = kImageByteBudget / bytes_per_pixel;
    return height == 0 || width <= max_pixels / height;
}

struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    PixelFormat format = PixelFormat::Rgb8;
    std::vector<uint8_t> data;  // height rows of width * pixel_bytes(format) bytes

    size_t row_bytes() const { return static_cast<size_t>(width) * pixel_bytes(format); }
    bool empty() const { return width == 0 || height == 0; }
};

} // namespace vorx
