// Writes the message of a fatal stop and aborts.
#include "common/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace vorx {

void fatal_stop(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

} // namespace vorx
