// Standard stream set-up and writes.
#include "cli/std_streams.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

namespace vorx::cli {

bool prepare_std_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        // F_GETFD fails with EBADF only when the descriptor is closed; an open descriptor, or any
        // other error, leaves that number untouched.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open returns the lowest free number, which is `fd`.
        const int opened = ::open("/dev/null", O_RDWR);
        // Numbers below `fd` are open at this point, either found open or reopened by earlier
        // rounds, so any other result means the open failed or landed elsewhere.
        if (opened != fd) {
            if (opened >= 0) ::close(opened);
            return false;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

Result<void, IoError> write_stdout(std::string_view bytes) {
    // errno is cleared so that a failure that sets no errno is reported as EIO rather than as a
    // stale code.
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    if (std::fflush(stdout) != 0 || !written) {
        const int code = errno != 0 ? errno : EIO;
        // Resets the stream's error indicator so a later write starts without it.
        std::clearerr(stdout);
        return Err(IoError::from_errno(code));
    }
    return {};
}

void write_stderr(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

void report(std::string_view line) { write_stderr(std::string(line) + "\n"); }

} // namespace vorx::cli
