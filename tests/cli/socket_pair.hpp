// A connected pair of Unix stream sockets for tests of the daemon's connection handling.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "common/open_file.hpp"

namespace vorx::cli::testing {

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
    std::string client_reads_all() const {
        std::string out;
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(client.get(), buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(got));
        return out;
    }
};

} // namespace vorx::cli::testing
