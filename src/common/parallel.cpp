// parallel_for over OpenMP: the team of the calling thread, as the model runtime's kernels use it.
#include "common/parallel.hpp"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace vorx {
namespace {

std::atomic<int> team_threads{1};

} // namespace

int parallel_threads() { return team_threads.load(std::memory_order_relaxed); }

void set_parallel_threads(int threads) { team_threads.store(std::clamp(threads, 1, 32), std::memory_order_relaxed); }

namespace parallel_detail {

void run(size_t count, void (*body)(const void*, size_t), const void* context) {
    const int threads = parallel_threads();
    if (threads <= 1 || count < 2 || omp_in_parallel()) {
        for (size_t i = 0; i < count; ++i) body(context, i);
        return;
    }
    const auto n = static_cast<int64_t>(count);
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
    for (int64_t i = 0; i < n; ++i) body(context, static_cast<size_t>(i));
}

} // namespace parallel_detail
} // namespace vorx
