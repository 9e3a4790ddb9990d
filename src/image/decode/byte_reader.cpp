// Reading encoded bytes from memory or a file descriptor.
#include "image/decode/byte_reader.hpp"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace vorx {

size_t ByteReader::read(uint8_t* out, size_t n) {
    // A negative fd marks the memory source; shrinking memory_ lets the next call start after the
    // bytes just copied.
    if (fd_ < 0) {
        const size_t count = n < memory_.size() ? n : memory_.size();
        if (count > 0) std::memcpy(out, memory_.data(), count);
        memory_ = memory_.subspan(count);
        return count;
    }
    size_t done = 0;
    // ::read may return fewer bytes than asked, so it loops. EINTR retries, 0 is end of file, and
    // a stored error stops this and every later read.
    while (done < n && error_ == 0) {
        const ssize_t got = ::read(fd_, out + done, n - done);
        if (got > 0) {
            done += static_cast<size_t>(got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            error_ = errno;
        }
    }
    return done;
}

std::span<const uint8_t> ByteReader::next(std::span<uint8_t> scratch) {
    if (fd_ < 0) {
        const std::span<const uint8_t> rest = memory_;
        memory_ = {};
        return rest;
    }
    return scratch.first(read(scratch.data(), scratch.size()));
}

} // namespace vorx
