// Conversion of any pixel format to 8-bit RGB, blank canvases and single-pixel reads.
#include "image/image.hpp"
#include "image/ops.hpp"
#include "image/samples.hpp"

namespace vorx {

using image_detail::dispatch_format;
using image_detail::load_sample;
using image_detail::sample_to_u8;

Image new_rgb8(uint32_t width, uint32_t height) {
    Image out;
    out.width = width;
    out.height = height;
    out.format = PixelFormat::Rgb8;
    // Zero-filled, so a new canvas is black.
    out.data.assign(out.row_bytes() * height, 0);
    return out;
}

Image to_rgb8(const Image& image) {
    // Returning the parameter by value copies the whole pixel buffer even when no conversion is
    // needed.
    if (image.format == PixelFormat::Rgb8) return image;
    Image out = new_rgb8(image.width, image.height);
    // The product is taken in size_t so that large sizes such as 70000 by 70000 do not wrap in 32
    // bits.
    const size_t pixels = static_cast<size_t>(image.width) * image.height;
    const uint8_t* src = image.data.data();
    uint8_t* dst = out.data.data();
    dispatch_format(image.format, [&]<class S, uint32_t C>() {
        for (size_t i = 0; i < pixels; ++i, dst += 3) {
            // Pixel i begins at sample i * C. With one or two samples the first goes to all three
            // channels, so a second sample is dropped, as is a fourth when C is 4.
            if constexpr (C < 3) {
                dst[0] = dst[1] = dst[2] = sample_to_u8(load_sample<S>(src, i * C));
            } else {
                dst[0] = sample_to_u8(load_sample<S>(src, i * C));
                dst[1] = sample_to_u8(load_sample<S>(src, i * C + 1));
                dst[2] = sample_to_u8(load_sample<S>(src, i * C + 2));
            }
        }
    });
    return out;
}

std::array<uint8_t, 4> rgba8_at(const Image& image, uint32_t x, uint32_t y) {
    // Row-major index: x 3, y 2 in a width-10 image is pixel 23, whose samples start at 23 * C.
    const size_t first = static_cast<size_t>(y) * image.width + x;
    return dispatch_format(image.format, [&]<class S, uint32_t C>() -> std::array<uint8_t, 4> {
        const uint8_t* src = image.data.data();
        const size_t i = first * C;
        constexpr bool has_alpha = C == 2 || C == 4;
        // The last sample is alpha only when C is 2 or 4; other pixels read as opaque 255.
        const uint8_t alpha = has_alpha ? sample_to_u8(load_sample<S>(src, i + C - 1)) : uint8_t{255};
        if constexpr (C < 3) {
            const uint8_t v = sample_to_u8(load_sample<S>(src, i));
            return {v, v, v, alpha};
        } else {
            return {sample_to_u8(load_sample<S>(src, i)), sample_to_u8(load_sample<S>(src, i + 1)),
                    sample_to_u8(load_sample<S>(src, i + 2)), alpha};
        }
    });
}

} // namespace vorx
