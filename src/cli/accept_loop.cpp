// The accept loop and the idle clock.
#include "cli/accept_loop.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "cli/std_streams.hpp"
#include "common/open_file.hpp"

namespace vorx::cli {
namespace {

// The errno values after which accept4 is retried instead of ending the loop: a connection aborted
// before it was taken, or the process or system short of descriptors, buffers or memory.
bool is_transient_accept_failure(int code) {
    return code == ECONNABORTED || code == EMFILE || code == ENFILE || code == ENOBUFS || code == ENOMEM;
}

// Upper bound on each pause between accept attempts, so the idle clock is checked about twice a
// second while no connection comes.
constexpr std::chrono::milliseconds kIdleWait{500};

} // namespace

void wait_for_connection(int listen_fd, std::chrono::milliseconds wait) {
    using Clock = std::chrono::steady_clock;
    // A fixed deadline rather than a fixed poll timeout: after an EINTR the next poll gets only
    // the time left, so signals cannot stretch the wait.
    const Clock::time_point until = Clock::now() + wait;
    for (;;) {
        // Truncated to whole milliseconds: with 0.7 ms left this gives 0 and the wait ends instead
        // of polling again.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) return;
        pollfd listening{listen_fd, POLLIN, 0};
        const int ready = ::poll(&listening, 1, static_cast<int>(left.count()));
        // Any result other than an interrupted poll ends the wait; a ready count above zero means
        // a connection is waiting, zero means the time ran out, and other poll failures are left
        // to the caller's next accept4.
        if (ready >= 0 || errno != EINTR) return;
    }
}

std::string format_idle_timeout(uint64_t seconds) {
    return seconds == 0 ? "0ns" : std::to_string(seconds) + "s";
}

bool idle_timeout_reached(std::chrono::steady_clock::duration elapsed, uint64_t idle_seconds) {
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    // Whole seconds, truncated: after 599.9 s with idle_seconds 600 this is 599, so not yet; with
    // idle_seconds 0 the timeout is reached at the first check.
    return static_cast<uint64_t>(std::max<int64_t>(whole, 0)) >= idle_seconds;
}

Result<void, IoError> serve_connections(int listen_fd, const Recognizer& recognize, uint64_t idle_seconds,
                                        const DaemonLimits& limits, uid_t owner) {
    using Clock = std::chrono::steady_clock;
    // Started at the call, so a daemon that never gets a client still exits after idle_seconds.
    Clock::time_point idle_since = Clock::now();
    bool accept_failed = false;
    for (;;) {
        const int accepted = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted >= 0) {
            // Reset at the accept, before serving, so time spent serving counts toward the next
            // idle period.
            idle_since = Clock::now();
            const UniqueFd connection(accepted);
            Result<void, IoError> served = handle_connection(connection.get(), recognize, limits, owner);
            if (!served) report("conn error: " + served.error().to_string());
            continue;
        }
        // Saved at once, since report and the calls below may change errno.
        const int code = errno;
        if (code == EINTR) continue;
        accept_failed = is_transient_accept_failure(code);
        if (accept_failed) {
            report("conn error: " + IoError::from_errno(code).to_string());
        } else if (code != EAGAIN && code != EWOULDBLOCK) {
            // Any failure that is neither transient nor "nothing waiting" ends serving with that
            // error.
            return Err(IoError::from_errno(code));
        }

        // Checked only after an accept that gave no connection, never right after serving one, so
        // a steady stream of clients keeps the daemon running.
        if (idle_timeout_reached(Clock::now() - idle_since, idle_seconds)) return {};
        // After a failed accept the connection is still waiting: a plain sleep keeps the retries
        // apart.
        if (accept_failed)
            std::this_thread::sleep_for(kIdleWait);
        else
            wait_for_connection(listen_fd, kIdleWait);
    }
}

} // namespace vorx::cli
