// PNG decoding with libpng into the file's own colour type: grey, grey with alpha, RGB or
// RGBA at 8 or 16 bits. Palettes are expanded to RGB, grey below 8 bits to 8 bits, and a
// transparency chunk to an alpha channel.
#pragma once

#include "common/result.hpp"
#include "image/decode/byte_reader.hpp"
#include "image/decode/decode_error.hpp"
#include "image/image.hpp"

namespace vorx {

Result<Image, DecodeError> decode_png(ByteReader& reader);

} // namespace vorx
