// Choosing the decoder for a file or for bytes in memory.
#include "image/decode/load_image.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "common/debug_quote.hpp"
#include "common/os_error.hpp"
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

Result<Image, DecodeError> decode(ImageFormat format, ByteReader& reader) {
    switch (format) {
    case ImageFormat::Png: return decode_png(reader);
    case ImageFormat::Jpeg: return decode_jpeg(reader);
    default: return Err(unsupported_format(format));
    }
}

// Closes the descriptor when the load ends, however it ends.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

Result<Image, DecodeError> load_image_file(const std::string& path) {
    // The system would read the path only up to the NUL and open another file.
    if (path.find('\0') != std::string::npos) return Err(DecodeError{"file name contained an unexpected NUL byte"});
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Err(DecodeError{os_error_text(errno)});
    const FileDescriptor file(fd);

    const std::optional<std::string_view> extension = path_extension(path);
    if (!extension) return Err(undetermined_format());
    const std::optional<ImageFormat> format = format_from_extension(*extension);
    if (!format) {
        return Err(DecodeError{"The file extension `." + debug_quote(*extension) +
                               "` was not recognized as an image format"});
    }
    ByteReader reader(file.get());
    return decode(*format, reader);
}

Result<Image, DecodeError> decode_image_bytes(std::span<const uint8_t> bytes) {
    const std::optional<ImageFormat> format = format_from_signature(bytes);
    if (!format) return Err(undetermined_format());
    ByteReader reader(bytes);
    return decode(*format, reader);
}

} // namespace vorx
