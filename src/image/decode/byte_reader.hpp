// The encoded image as the decoders pull it: bytes from memory or from an open file, read
// in order. A file is read as the decoder asks, so a huge or endless file costs no memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vorx {

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> memory) : memory_(memory), fd_(-1) {}
    // Reads from `fd`, which the caller keeps open and closes.
    explicit ByteReader(int fd) : fd_(fd) {}

    // Copies up to `n` bytes into `out`; fewer only at the end of the data or on a read error.
    size_t read(uint8_t* out, size_t n);

    // The next bytes: from memory without a copy, from a file read into `scratch`. Empty at the
    // end of the data or on a read error.
    std::span<const uint8_t> next(std::span<uint8_t> scratch);

    // The errno of the read that failed, 0 while none has.
    int error() const { return error_; }

private:
    std::span<const uint8_t> memory_;
    int fd_;
    int error_ = 0;
};

} // namespace vorx
