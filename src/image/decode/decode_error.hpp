// DecodeError: why an image could not be loaded, as the text users see, and the allocation of
// decoded images within the pixel budget, which both decoders share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "image/decode/image_format.hpp"
#include "image/image.hpp"

namespace vorx {

struct DecodeError {
    std::string message;
    bool operator==(const DecodeError&) const = default;
};

// "Format error decoding Png: <description>": the file breaks the format.
DecodeError format_error(ImageFormat format, std::string_view description);

// "The decoder for Jpeg does not support the format features <feature>": a valid file uses
// something the decoder lacks.
DecodeError unsupported_feature(ImageFormat format, std::string_view feature);

// "Memory limit exceeded": the decoded pixels would not fit in kImageByteBudget.
DecodeError memory_limit_exceeded();

// A zero-filled image of that size and format, or "Memory limit exceeded" when it is over the
// budget or cannot be allocated. Decoders call it with the header's size, before decoding.
Result<Image, DecodeError> allocate_image(uint32_t width, uint32_t height, PixelFormat format);

} // namespace vorx
