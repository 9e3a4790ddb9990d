// The runtime's notices for people, on standard error.
#include "core/notice.hpp"

#include <cstdarg>
#include <cstdio>

namespace vorx::rt {

void notice(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "%s\n", line);
}

} // namespace vorx::rt
