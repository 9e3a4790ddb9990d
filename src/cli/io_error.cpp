// Classification, display and debug forms of IoError.
#include "cli/io_error.hpp"

#include <cerrno>

#include "cli/concat.hpp"
#include "common/debug_quote.hpp"
#include "common/os_error.hpp"

namespace vorx::cli {
namespace {

// Each listed errno gets its own kind; any other code, including 0, is Uncategorized. InvalidData,
// WriteZero and Other never come from here and arise only through custom.
IoError::Kind classify(int code) {
    using K = IoError::Kind;
    switch (code) {
    case ENOENT: return K::NotFound;
    case EPERM:
    case EACCES: return K::PermissionDenied;
    case ECONNREFUSED: return K::ConnectionRefused;
    case ECONNRESET: return K::ConnectionReset;
    case ECONNABORTED: return K::ConnectionAborted;
    case ENOTCONN: return K::NotConnected;
    case EADDRINUSE: return K::AddrInUse;
    case EADDRNOTAVAIL: return K::AddrNotAvailable;
    case EPIPE: return K::BrokenPipe;
    case EEXIST: return K::AlreadyExists;
    case EAGAIN: return K::WouldBlock;
    case EINVAL: return K::InvalidInput;
    case ETIMEDOUT: return K::TimedOut;
    case EINTR: return K::Interrupted;
    case ENOSYS: return K::Unsupported;
    case ENOMEM: return K::OutOfMemory;
    case ENOSPC: return K::StorageFull;
    case EISDIR: return K::IsADirectory;
    case ENOTDIR: return K::NotADirectory;
    case EROFS: return K::ReadOnlyFilesystem;
    case ENAMETOOLONG: return K::InvalidFilename;
    case ELOOP: return K::FilesystemLoop;
    case EBUSY: return K::ResourceBusy;
    default: return K::Uncategorized;
    }
}

std::string system_message(int code) {
    const std::string text = os_error_text(code);
    // Drops the " (os error N)" suffix so the debug form's message holds only the system text. If
    // the suffix is absent, rfind gives npos and substr keeps the whole text.
    return text.substr(0, text.rfind(" (os error "));
}

} // namespace

IoError IoError::from_errno(int code) { return IoError(code, classify(code), system_message(code)); }

IoError IoError::custom(Kind kind, std::string message) { return IoError(0, kind, std::move(message)); }

std::string_view IoError::kind_name() const {
    // kind_'s numeric value indexes this array, so the names must stay in exactly the order of
    // Kind's enumerators. A new kind needs its name at the same position.
    static constexpr std::string_view names[] = {
        "NotFound", "PermissionDenied", "ConnectionRefused", "ConnectionReset", "ConnectionAborted",
        "NotConnected", "AddrInUse", "AddrNotAvailable", "BrokenPipe", "AlreadyExists", "WouldBlock",
        "InvalidInput", "InvalidData", "TimedOut", "WriteZero", "Interrupted", "Unsupported", "OutOfMemory",
        "StorageFull", "IsADirectory", "NotADirectory", "ReadOnlyFilesystem", "InvalidFilename",
        "FilesystemLoop", "ResourceBusy", "Uncategorized", "Other"};
    return names[static_cast<size_t>(kind_)];
}

std::string IoError::to_string() const {
    // code_ == 0 marks a custom error, since custom passes 0, so its message is returned as is. An
    // OS error returns the full text including its number.
    if (code_ == 0) return message_;
    return os_error_text(code_);
}

std::string IoError::debug_string() const {
    // The same zero test picks the Custom or Os form.
    if (code_ == 0)
        return concat("Custom { kind: ", kind_name(), ", error: ", debug_quote(message_), " }");
    return concat("Os { code: ", std::to_string(code_), ", kind: ", kind_name(), ", message: ", debug_quote(message_),
                  " }");
}

} // namespace vorx::cli
