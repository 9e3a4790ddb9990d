// IoError: a failed system operation of the command line or the daemon (a socket, a stream,
// a file), either an error number from the system or a fixed message with a kind.
#pragma once

#include <string>
#include <string_view>

namespace vorx::cli {

class IoError {
public:
    // The kind names of the debug form; from_errno classifies error numbers into them.
    enum class Kind : uint8_t {
        NotFound, PermissionDenied, ConnectionRefused, ConnectionReset, ConnectionAborted,
        NotConnected, AddrInUse, AddrNotAvailable, BrokenPipe, AlreadyExists, WouldBlock,
        InvalidInput, InvalidData, TimedOut, WriteZero, Interrupted, Unsupported, OutOfMemory,
        StorageFull, IsADirectory, NotADirectory, ReadOnlyFilesystem, InvalidFilename,
        FilesystemLoop, ResourceBusy, Uncategorized, Other
    };

    // The error of a system call that set `code` (errno).
    static IoError from_errno(int code);
    // A fixed message with a kind: "stream did not contain valid UTF-8" (InvalidData).
    static IoError custom(Kind kind, std::string message);

    Kind kind() const { return kind_; }
    int os_code() const { return code_; }  // 0 for a fixed message
    std::string_view kind_name() const;

    // The system's message and number, "Broken pipe (os error 32)", or the fixed message.
    std::string to_string() const;
    // Os { code: 2, kind: NotFound, message: "No such file or directory" }, or
    // Custom { kind: InvalidInput, error: "..." }.
    std::string debug_string() const;

private:
    IoError(int code, Kind kind, std::string message) : code_(code), kind_(kind), message_(std::move(message)) {}

    int code_;
    Kind kind_;
    std::string message_;
};

} // namespace vorx::cli
