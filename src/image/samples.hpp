// Sample types of the pixel formats and their conversion to 8-bit values: the one place that
// says how a 16-bit or float sample becomes a byte.
#pragma once

#include <cstdint>
#include <cstring>

#include "image/image.hpp"

namespace vorx::image_detail {

// round(v / 257): v = 257k + r gives k, plus one when r > 128. No tie is possible.
inline uint8_t sample_to_u8(uint8_t v) { return v; }
inline uint8_t sample_to_u8(uint16_t v) { return static_cast<uint8_t>((uint32_t{v} + 128u) / 257u); }
// round(clamp(v, 0, 1) x 255), half away from zero; NaN gives 0.
inline uint8_t sample_to_u8(float v) {
    const float clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    const float scaled = clamped * 255.0f;
    const auto whole = static_cast<uint32_t>(scaled);
    return static_cast<uint8_t>(whole + (scaled - static_cast<float>(whole) >= 0.5f ? 1u : 0u));
}

// Reads sample `index` of a tightly packed buffer in native byte order.
template <class S> inline S load_sample(const uint8_t* base, size_t index) {
    S v;
    std::memcpy(&v, base + index * sizeof(S), sizeof(S));
    return v;
}

// Calls `f.template operator()<S, C>()` with the sample type S and channel count C of `format`.
template <class F> decltype(auto) dispatch_format(PixelFormat format, F&& f) {
    switch (format) {
    case PixelFormat::L8: return f.template operator()<uint8_t, 1>();
    case PixelFormat::La8: return f.template operator()<uint8_t, 2>();
    case PixelFormat::Rgb8: return f.template operator()<uint8_t, 3>();
    case PixelFormat::Rgba8: return f.template operator()<uint8_t, 4>();
    case PixelFormat::L16: return f.template operator()<uint16_t, 1>();
    case PixelFormat::La16: return f.template operator()<uint16_t, 2>();
    case PixelFormat::Rgb16: return f.template operator()<uint16_t, 3>();
    case PixelFormat::Rgba16: return f.template operator()<uint16_t, 4>();
    case PixelFormat::Rgb32F: return f.template operator()<float, 3>();
    case PixelFormat::Rgba32F: return f.template operator()<float, 4>();
    }
    return f.template operator()<uint8_t, 3>();
}

} // namespace vorx::image_detail
