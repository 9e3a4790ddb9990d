// Opening a file for reading by a path of bytes, with the system's error text on failure, and
// the descriptor that closes itself.
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <utility>

#include "common/os_error.hpp"
#include "common/result.hpp"

namespace vorx {

// Owns an open file descriptor and closes it when dropped.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// Opens `path` read-only without waiting: a FIFO without a writer or a device must not stall
// the caller (the daemon serves every client on one thread). Nothing may be read from the
// descriptor before require_regular_file has accepted it. The error is the text users see: "No
// such file or directory (os error 2)", or for a path holding a NUL byte (which the system would
// cut short and so open another file) "file name contained an unexpected NUL byte".
inline Result<UniqueFd, std::string> open_without_waiting(const std::string& path) {
    if (path.find('\0') != std::string::npos) return Err(std::string("file name contained an unexpected NUL byte"));
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Err(os_error_text(errno));
    return UniqueFd(fd);
}

// Accepts a file opened by open_without_waiting for reading when it is a regular file, whose
// reads then wait again. A directory gives "Is a directory (os error 21)", as reading it would;
// any other kind of file "not a regular file".
inline Result<void, std::string> require_regular_file(const UniqueFd& file) {
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return Err(os_error_text(errno));
    if (S_ISDIR(info.st_mode)) return Err(os_error_text(EISDIR));
    if (!S_ISREG(info.st_mode)) return Err(std::string("not a regular file"));
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return Err(os_error_text(errno));
    return {};
}

} // namespace vorx
