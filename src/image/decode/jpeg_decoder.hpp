// JPEG decoding with libjpeg-turbo into the file's own colour type: grey or RGB; CMYK and
// YCCK files are converted to RGB. Truncated data is an error, not a grey-filled image.
#pragma once

#include "common/result.hpp"
#include "image/decode/byte_reader.hpp"
#include "image/decode/decode_error.hpp"
#include "image/image.hpp"

namespace vorx {

Result<Image, DecodeError> decode_jpeg(ByteReader& reader);

} // namespace vorx
