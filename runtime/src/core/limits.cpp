// Bounds on what a model may make the runtime allocate.
#include "core/limits.hpp"

#include <atomic>

namespace vorx::rt {
namespace {
std::atomic<int64_t> g_session_limit{int64_t{4} << 30};
}

int64_t session_memory_limit() { return g_session_limit.load(std::memory_order_relaxed); }

void set_session_memory_limit(int64_t bytes) { g_session_limit.store(bytes, std::memory_order_relaxed); }

} // namespace vorx::rt
