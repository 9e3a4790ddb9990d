// Choosing the decoder for a file or for bytes in memory.
#include "image/decode/load_image.hpp"

#include "common/debug_quote.hpp"
#include "common/open_file.hpp"
#include "image/decode/byte_reader.hpp"
#include "image/decode/image_format.hpp"
#include "image/decode/jpeg_decoder.hpp"
#include "image/decode/png_decoder.hpp"

namespace vorx {
namespace {

DecodeError undetermined_format() { return {"The image format could not be determined"}; }

DecodeError unsupported_format(ImageFormat format) {
    return {"The image format " + std::string(format_name(format)) + " is not supported"};
}

bool is_decoded(ImageFormat format) { return format == ImageFormat::Png || format == ImageFormat::Jpeg; }

Result<Image, DecodeError> decode(ImageFormat format, ByteReader& reader) {
    switch (format) {
    case ImageFormat::Png: return decode_png(reader);
    case ImageFormat::Jpeg: return decode_jpeg(reader);
    default: return Err(unsupported_format(format));
    }
}

} // namespace

Result<Image, DecodeError> load_image_file(const std::string& path) {
    // Opened before the extension is judged, and closed when the load ends however it ends.
    Result<UniqueFd, std::string> file = open_without_waiting(path);
    if (!file) return Err(DecodeError{file.take_error()});

    const std::optional<std::string_view> extension = path_extension(path);
    if (!extension) return Err(undetermined_format());
    const std::optional<ImageFormat> format = format_from_extension(*extension);
    if (!format) {
        return Err(DecodeError{"The file extension `." + debug_quote(*extension) +
                               "` was not recognized as an image format"});
    }
    // A format that is not decoded is refused by name, whatever the file is; only a regular file
    // is read, since a FIFO or a device could stall the read or never end it.
    if (!is_decoded(*format)) return Err(unsupported_format(*format));
    if (Result<void, std::string> regular = require_regular_file(*file); !regular) {
        return Err(DecodeError{regular.take_error()});
    }
    ByteReader reader(file->get());
    return decode(*format, reader);
}

Result<Image, DecodeError> decode_image_bytes(std::span<const uint8_t> bytes) {
    const std::optional<ImageFormat> format = format_from_signature(bytes);
    if (!format) return Err(undetermined_format());
    ByteReader reader(bytes);
    return decode(*format, reader);
}

} // namespace vorx
