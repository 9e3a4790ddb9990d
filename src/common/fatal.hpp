// Fatal stops: the few violated invariants after which the process cannot go on. The message
// goes to standard error and the process aborts at once; nothing is unwound or flushed.
#pragma once

#include <string_view>

namespace vorx {

[[noreturn]] void fatal_stop(std::string_view message);

} // namespace vorx
