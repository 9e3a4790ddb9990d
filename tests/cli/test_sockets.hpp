// Unix stream sockets for tests of the daemon: a connected pair, client connections to a path,
// and the stale socket file a killed daemon leaves.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "common/open_file.hpp"

namespace vorx::cli::testing {

inline sockaddr_un unix_address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    return address;
}

// Everything that arrives on `fd` until the other end closes.
inline std::string read_all(int fd) {
    std::string out;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(got));
    return out;
}

// A connection to the socket at `path`, or a negative descriptor when it is refused.
inline UniqueFd connect_to(const std::string& path) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un address = unix_address(path);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) fd.reset();
    return fd;
}

// A socket file bound at `path` and closed without being removed: what a killed daemon leaves.
inline bool leave_stale_socket(const std::string& path) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
    const sockaddr_un address = unix_address(path);
    return ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

struct SocketPair {
    UniqueFd daemon;  // the daemon's end
    UniqueFd client;

    SocketPair() {
        int fds[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
            daemon = UniqueFd(fds[0]);
            client = UniqueFd(fds[1]);
            ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
        }
    }

    void send(std::string_view bytes) const { (void)::send(client.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void close_client_writes() const { ::shutdown(client.get(), SHUT_WR); }

    // Everything the client receives until the daemon's end is closed.
    std::string client_reads_all() const { return read_all(client.get()); }
};

} // namespace vorx::cli::testing
