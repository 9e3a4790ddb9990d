// The runtime's notices for people (load failures, unsupported ops, shape errors). They go to
// standard error: standard output belongs to the program's results.
#pragma once

namespace vorx::rt {

// printf-style; a newline is added.
[[gnu::format(printf, 1, 2)]] void notice(const char* format, ...);

} // namespace vorx::rt
