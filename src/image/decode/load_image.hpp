// Loading an encoded image: from a file, whose decoder the name's extension chooses, or from
// memory, whose decoder the leading signature chooses. PNG and JPEG are decoded; other known
// formats are named as not supported.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/result.hpp"
#include "image/decode/decode_error.hpp"
#include "image/image.hpp"

namespace vorx {

// Opens `path` first (a failure gives the system's error text), then judges its extension.
Result<Image, DecodeError> load_image_file(const std::string& path);

Result<Image, DecodeError> decode_image_bytes(std::span<const uint8_t> bytes);

} // namespace vorx
