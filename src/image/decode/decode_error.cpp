// Decoder error texts and budgeted allocation.
#include "image/decode/decode_error.hpp"

#include <new>

namespace vorx {

DecodeError format_error(ImageFormat format, std::string_view description) {
    return {"Format error decoding " + std::string(format_name(format)) + ": " + std::string(description)};
}

DecodeError unsupported_feature(ImageFormat format, std::string_view feature) {
    return {"The decoder for " + std::string(format_name(format)) + " does not support the format features " +
            std::string(feature)};
}

DecodeError memory_limit_exceeded() { return {"Memory limit exceeded"}; }

Result<Image, DecodeError> allocate_image(uint32_t width, uint32_t height, PixelFormat format) {
    // The budget is checked before any allocation, so an oversized header fails without trying
    // one; the catch below handles an in-budget size that the allocator still refuses.
    if (!fits_image_budget(width, height, pixel_bytes(format))) return Err(memory_limit_exceeded());
    Image image;
    image.width = width;
    image.height = height;
    image.format = format;
    try {
        // resize value-initialises the new bytes, which is what makes the image zero-filled.
        image.data.resize(image.row_bytes() * height);
    } catch (const std::bad_alloc&) {
        return Err(memory_limit_exceeded());
    }
    return image;
}

} // namespace vorx
