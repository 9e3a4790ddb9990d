// Serving one connection.
#include "cli/connection.hpp"

#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "cli/writers.hpp"
#include "common/fatal.hpp"

namespace vorx::cli {
namespace {

Result<void, IoError> check_peer(int fd, uid_t owner) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return Err(IoError::from_errno(errno));
    if (peer.uid != owner)
        return Err(IoError::custom(IoError::Kind::PermissionDenied,
                                   "connection from uid " + std::to_string(peer.uid) +
                                       " refused: the daemon serves only uid " + std::to_string(owner)));
    return {};
}

Result<OcrResponse, OcrError> recognize_path(const Recognizer& recognize, const std::string& path) {
    // A C path ends at the first NUL: a path holding one would name another file.
    if (path.find('\0') != std::string::npos)
        return Err(OcrError::image("file name contained an unexpected NUL byte"));
    return recognize(ImageSource::from_path(path));
}

} // namespace

Result<void, IoError> handle_connection(int fd, const Recognizer& recognize, const DaemonLimits& limits,
                                        uid_t owner) {
    VORX_TRY(check_peer(fd, owner));
    // Reads and writes wait in poll, bounded by the limits.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);

    VORX_TRY_ASSIGN(const std::optional<Request> request, read_request(fd, limits));
    if (!request) return {};

    Result<OcrResponse, OcrError> response = recognize_path(recognize, request->path);
    if (!response) {
        // The client may be gone; there is nothing more to tell it.
        (void)write_all(fd, "ERROR: " + response.error().to_string() + "\n", limits.write_timeout);
        return {};
    }
    if (!response->is_lines()) fatal_stop("internal error: entered unreachable code: default OCR output is structured lines");
    return write_all(fd, format_reply(response->lines(), request->word), limits.write_timeout);
}

} // namespace vorx::cli
