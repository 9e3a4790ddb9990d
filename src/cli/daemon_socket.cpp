// Creation and removal of the daemon's socket file.
#include "cli/daemon_socket.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "common/debug_quote.hpp"

namespace vorx::cli {
namespace {

Result<sockaddr_un, IoError> socket_address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.find('\0') != std::string::npos)
        return Err(IoError::custom(IoError::Kind::InvalidInput, "paths must not contain interior null bytes"));
    if (path.size() >= sizeof address.sun_path)
        return Err(IoError::custom(IoError::Kind::InvalidInput, "path must be shorter than SUN_LEN"));
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

// Clears the way for the bind: nothing at the path, or a dead socket that is removed.
Result<void, IoError> clear_stale_socket(const std::string& path, const sockaddr_un& address) {
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return {};
        return Err(IoError::from_errno(errno));
    }
    if (!S_ISSOCK(info.st_mode))
        return Err(IoError::custom(IoError::Kind::AlreadyExists,
                                   utf8_lossy(path) + " exists and is not a socket; refusing to replace it"));

    // A socket file: live if a connection is accepted or queued (a full backlog also means a
    // listener), stale if refused. The probe never blocks.
    UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (probe.get() < 0) return Err(IoError::from_errno(errno));
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
        errno == EAGAIN || errno == EINPROGRESS)
        return Err(IoError::from_errno(EADDRINUSE));
    if (errno == ENOENT) return {};
    if (errno != ECONNREFUSED) return Err(IoError::from_errno(errno));
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Err(IoError::from_errno(errno));
    return {};
}

} // namespace

Result<DaemonSocket, IoError> open_daemon_socket(const std::string& path) {
    VORX_TRY_ASSIGN(const sockaddr_un address, socket_address(path));
    VORX_TRY(clear_stale_socket(path, address));

    DaemonSocket socket;
    socket.fd = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.fd.get() < 0) return Err(IoError::from_errno(errno));

    // The file is created by bind with the mode left by the umask: owner read and write only.
    const mode_t previous_umask = ::umask(0177);
    const int bound = ::bind(socket.fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int bind_errno = errno;
    ::umask(previous_umask);
    if (bound != 0) return Err(IoError::from_errno(bind_errno));

    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0) return Err(IoError::from_errno(errno));
    socket.device = info.st_dev;
    socket.inode = info.st_ino;

    // The largest backlog: the kernel caps the request at its own limit (net.core.somaxconn).
    if (::listen(socket.fd.get(), std::numeric_limits<int>::max()) != 0) return Err(IoError::from_errno(errno));
    const int flags = ::fcntl(socket.fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(socket.fd.get(), F_SETFL, flags | O_NONBLOCK) != 0)
        return Err(IoError::from_errno(errno));
    return socket;
}

void remove_daemon_socket(const std::string& path, const DaemonSocket& socket) {
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0) return;
    if (!S_ISSOCK(info.st_mode) || info.st_dev != socket.device || info.st_ino != socket.inode) return;
    ::unlink(path.c_str());
}

} // namespace vorx::cli
