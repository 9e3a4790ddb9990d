// Shared machinery of the element-wise ops: numpy broadcasting of extents, the walk over an
// output and its broadcast inputs in their storage layouts, and a parallel map over a dense
// range.
#pragma once

#include "core/parallel.hpp"
#include "core/status.hpp"
#include "ops/layout.hpp"
#include "ops/walk.hpp"

namespace vorx::rt {

// Right-aligned numpy broadcasting: each pair of extents is equal or one of them is 1.
Result<Dims> broadcast_dims(const Dims& a, const Dims& b);

// The walk over a dense output (operand 0, in `out_layout`) and inputs a and b (operands 1
// and 2, each in its own layout), with stride 0 along broadcast axes.
Walk<3> broadcast_walk(const Dims& out, Layout out_layout, const Dims& a, Layout a_layout,
                       const Dims& b, Layout b_layout);

// out[i] = f(in[i]) over n elements, in parallel chunks.
template <class T, class F> void map_elements(const T* in, T* out, int64_t n, F f) {
    constexpr int64_t kChunk = 1 << 14;
    const int64_t chunks = (n + kChunk - 1) / kChunk;
    parallel_for(chunks, n, [&](int64_t c) {
        const int64_t end = std::min(n, (c + 1) * kChunk);
        for (int64_t i = c * kChunk; i < end; ++i) out[i] = f(in[i]);
    });
}

// out = f(a, b) along a broadcast walk.
template <class T, class F> void map_broadcast(const Walk<3>& w, const T* a, const T* b, T* out, F f) {
    // The output is dense: its inner stride is 1.
    const int64_t sa = w.inner_stride()[1];
    const int64_t sb = w.inner_stride()[2];
    for_each_stretch(w, [&](const std::array<int64_t, 3>& off, int64_t n) {
        T* o = out + off[0];
        const T* x = a + off[1];
        const T* y = b + off[2];
        if (sa == 1 && sb == 1) {
            for (int64_t i = 0; i < n; ++i) o[i] = f(x[i], y[i]);
        } else if (sa == 1 && sb == 0) {
            const T v = *y;
            for (int64_t i = 0; i < n; ++i) o[i] = f(x[i], v);
        } else if (sa == 0 && sb == 1) {
            const T v = *x;
            for (int64_t i = 0; i < n; ++i) o[i] = f(v, y[i]);
        } else {
            for (int64_t i = 0; i < n; ++i) o[i] = f(x[i * sa], y[i * sb]);
        }
    });
}

} // namespace vorx::rt
