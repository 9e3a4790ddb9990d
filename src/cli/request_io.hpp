// The daemon's request and reply on one connection: two lines read within a time and size
// limit, and a reply written whole within a time limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "cli/io_error.hpp"
#include "common/result.hpp"

namespace vorx::cli {

// Bounds that keep one client from stalling or exhausting the daemon. The daemon always uses
// these defaults; tests pass shorter ones.
struct DaemonLimits {
    std::chrono::milliseconds read_timeout{30'000};   // for the whole request
    std::chrono::milliseconds write_timeout{30'000};  // for the whole reply
    size_t max_line_bytes = 4096;                     // per request line, newline not counted
};

// The two request lines, trimmed.
struct Request {
    std::string word;
    std::string path;
};

// `text` without leading and trailing Unicode White_Space (tabs, CR, no-break spaces, ...).
std::string_view trim_white_space(std::string_view text);

// Reads line 1 (the format word) and line 2 (the image path) through an 8192-byte buffer: each
// ends at "\n", the second also where the stream ends. Nothing when the stream ends before a
// byte of either line. Errors: a read failure, a line that is not UTF-8 ("stream did not contain
// valid UTF-8"), a line over the size limit, the time limit passing. `fd` must be non-blocking.
Result<std::optional<Request>, IoError> read_request(int fd, const DaemonLimits& limits);

// Writes all of `bytes` to the non-blocking socket `fd` within `timeout`.
Result<void, IoError> write_all(int fd, std::string_view bytes, std::chrono::milliseconds timeout);

} // namespace vorx::cli
