// The accept loop and the idle clock.
#include "cli/accept_loop.hpp"

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "cli/std_streams.hpp"
#include "common/open_file.hpp"

namespace vorx::cli {
namespace {

bool is_transient_accept_failure(int code) {
    return code == ECONNABORTED || code == EMFILE || code == ENFILE || code == ENOBUFS || code == ENOMEM;
}

} // namespace

std::string format_idle_timeout(uint64_t seconds) {
    return seconds == 0 ? "0ns" : std::to_string(seconds) + "s";
}

Result<void, IoError> serve_connections(int listen_fd, const Recognizer& recognize, uint64_t idle_seconds,
                                        const DaemonLimits& limits, uid_t owner) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point idle_since = Clock::now();
    for (;;) {
        const int accepted = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted >= 0) {
            idle_since = Clock::now();
            const UniqueFd connection(accepted);
            Result<void, IoError> served = handle_connection(connection.get(), recognize, limits, owner);
            if (!served) report("conn error: " + served.error().to_string());
            continue;
        }
        const int code = errno;
        if (code == EINTR) continue;
        if (is_transient_accept_failure(code)) {
            report("conn error: " + IoError::from_errno(code).to_string());
        } else if (code != EAGAIN && code != EWOULDBLOCK) {
            return Err(IoError::from_errno(code));
        }

        const auto idle = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - idle_since);
        if (static_cast<uint64_t>(idle.count()) >= idle_seconds) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

} // namespace vorx::cli
