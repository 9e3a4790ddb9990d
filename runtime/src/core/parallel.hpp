// Work sharing over the OpenMP team of the calling thread, the runtime's one thread pool.
// Every index is computed the same way whatever the team size, so results do not depend on
// the thread count.
#pragma once

#include <cstdint>

namespace vorx::rt {

// Below this many elements of work a loop runs on the calling thread alone.
inline constexpr int64_t kParallelWork = 1 << 15;

// Runs body(i) for every i in [0, n); in parallel when `work` (elements touched in total)
// is worth it.
template <class F> void parallel_for(int64_t n, int64_t work, F&& body) {
    if (n > 1 && work >= kParallelWork) {
#pragma omp parallel for schedule(static)
        for (int64_t i = 0; i < n; ++i) body(i);
    } else {
        for (int64_t i = 0; i < n; ++i) body(i);
    }
}

} // namespace vorx::rt
