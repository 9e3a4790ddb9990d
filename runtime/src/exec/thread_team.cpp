// The process-wide thread pool: the calling thread's OpenMP team.
#include "exec/thread_team.hpp"

#include <omp.h>

#include <algorithm>

#include "kernels/threads.hpp"

namespace vorx::rt {

void use_thread_team(int threads) {
    thread_local int current = 0;
    if (threads == current) return;
    omp_set_num_threads(threads);
    kernels::init_thread_team();
    current = threads;
}

TeamScope::TeamScope(int threads) : caller_modes_(kernels::float_modes()) {
    use_thread_team(threads);
    // The team was set up earlier, possibly before the caller's modes last changed.
    kernels::flush_subnormals();
}

TeamScope::~TeamScope() { kernels::set_float_modes(caller_modes_); }

int clamp_threads(int requested) { return std::clamp(requested, 1, 32); }

} // namespace vorx::rt
