// Fuzzes the daemon's request reader: the input arrives on a socket whose sending side is then
// closed. Reading must end with a request, no request or an error, within the limits.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "cli/request_io.hpp"
#include "common/open_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Larger inputs would block the single-threaded writer on a full socket buffer.
    if (size > 65536) return 0;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds) != 0) return 0;
    const vorx::UniqueFd daemon(fds[0]);
    const vorx::UniqueFd client(fds[1]);
    if (size > 0 && ::send(client.get(), data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) return 0;
    ::shutdown(client.get(), SHUT_WR);

    const vorx::cli::DaemonLimits limits{std::chrono::milliseconds(50), std::chrono::milliseconds(50), 256};
    auto request = vorx::cli::read_request(daemon.get(), limits);
    if (request && request->has_value()) {
        const vorx::cli::Request& r = **request;
        if (r.word.size() > limits.max_line_bytes || r.path.size() > limits.max_line_bytes) std::abort();
    }
    return 0;
}
