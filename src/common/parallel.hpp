// The pipeline's own loops over independent items (rows of an image, crops, output rows) on
// the thread team that the model runtime uses. Every item is computed exactly as on one thread,
// so results never depend on the thread count. Until a model session has set the count, and
// inside another parallel loop, items run one after another on the calling thread.
#pragma once

#include <cstddef>

namespace vorx {

// The number of threads parallel_for may use (1 to 32); 1 until set.
int parallel_threads();
// Called when a model session is created with `threads` (clamped to 1 .. 32, as the runtime does).
void set_parallel_threads(int threads);

namespace parallel_detail {
void run(size_t count, void (*body)(const void* context, size_t index), const void* context);
}

// Calls body(i) once for every i in [0, count), on up to parallel_threads() threads, in any
// order. The body must not throw and must not write what another index reads or writes.
template <class Body> void parallel_for(size_t count, const Body& body) {
    parallel_detail::run(
        count, [](const void* context, size_t i) { (*static_cast<const Body*>(context))(i); }, &body);
}

// The rows [begin, end) of `chunk` when `rows` rows are split into `chunks` nearly equal chunks.
struct RowRange {
    size_t begin;
    size_t end;
};
constexpr RowRange chunk_rows(size_t rows, size_t chunks, size_t chunk) {
    return {rows * chunk / chunks, rows * (chunk + 1) / chunks};
}

} // namespace vorx
