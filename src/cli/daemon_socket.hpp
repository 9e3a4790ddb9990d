// The daemon's listening socket: created at a path only when nothing else lives there, owner-only,
// non-blocking; and removed at exit only if the file is still the one this daemon bound.
#pragma once

#include <sys/types.h>

#include <string>

#include "cli/io_error.hpp"
#include "common/open_file.hpp"
#include "common/result.hpp"

namespace vorx::cli {

struct DaemonSocket {
    UniqueFd fd;  // listening, non-blocking
    dev_t device = 0;
    ino_t inode = 0;
};

// Binds and listens at `path`. A socket file there that refuses connections (left by a daemon
// that died) is replaced; a live socket is refused with an address-in-use error, and any other
// file (regular file, directory, link) with an error, nothing deleted. The path must be shorter
// than the 108 bytes of Linux's socket address ("path must be shorter than SUN_LEN"). The
// socket file gets mode 0600.
Result<DaemonSocket, IoError> open_daemon_socket(const std::string& path);

// Removes the socket file at `path` if it is still the one `socket` was bound to (same device
// and inode); failures are ignored.
void remove_daemon_socket(const std::string& path, const DaemonSocket& socket);

} // namespace vorx::cli
