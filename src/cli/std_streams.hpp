// The process's standard streams: made safe at start (closed descriptors reopened on
// /dev/null, SIGPIPE ignored), results written to standard output with failures reported,
// and messages for people written to standard error.
#pragma once

#include <string_view>

#include "cli/io_error.hpp"
#include "common/result.hpp"

namespace vorx::cli {

// Reopens standard input, output and error on /dev/null when closed, so that no file or socket
// the program opens later takes their numbers, and ignores SIGPIPE so that a write to a closed
// pipe or socket fails with an error instead of killing the process. False when /dev/null
// cannot be opened.
bool prepare_std_streams();

// Writes and flushes `bytes` to standard output; the error of a failed write or flush.
Result<void, IoError> write_stdout(std::string_view bytes);

// Writes `bytes` to standard error; failures are ignored.
void write_stderr(std::string_view bytes);

// Writes one message line (a newline is added) to standard error; failures are ignored.
void report(std::string_view line);

} // namespace vorx::cli
