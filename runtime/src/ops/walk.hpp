// A walk over N operands at once: a box of extents and, per operand, an element offset and
// the element stride of every dimension. Layout conversions, permutes, slices, concatenation
// and broadcasting element-wise ops are all walks; only the inner loop differs.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/parallel.hpp"

namespace vorx::rt {

template <size_t N> struct Walk {
    std::vector<int64_t> extent;                 // outermost first
    std::vector<std::array<int64_t, N>> stride;  // per dimension, per operand
    std::array<int64_t, N> base{};               // per operand

    void add(int64_t n, const std::array<int64_t, N>& strides) {
        extent.push_back(n);
        stride.push_back(strides);
    }

    // Drops extents of 1 and merges neighbours that every operand steps through as one.
    void collapse() {
        std::vector<int64_t> e;
        std::vector<std::array<int64_t, N>> s;
        for (size_t i = 0; i < extent.size(); ++i) {
            if (extent[i] == 1) continue;
            if (!e.empty()) {
                bool merge = true;
                for (size_t k = 0; k < N; ++k) merge = merge && s.back()[k] == stride[i][k] * extent[i];
                if (merge) {
                    e.back() *= extent[i];
                    s.back() = stride[i];
                    continue;
                }
            }
            e.push_back(extent[i]);
            s.push_back(stride[i]);
        }
        if (e.empty()) {
            e.push_back(1);
            s.push_back({});
        }
        extent = std::move(e);
        stride = std::move(s);
    }

    int64_t count() const {
        int64_t c = 1;
        for (const int64_t e : extent) c *= e;
        return c;
    }
    int64_t inner() const { return extent.back(); }
    int64_t rows() const { return inner() == 0 ? 0 : count() / inner(); }
    const std::array<int64_t, N>& inner_stride() const { return stride.back(); }

    // Each operand's offset at the start of row `r` (rows are all dimensions but the last).
    std::array<int64_t, N> row_offsets(int64_t r) const {
        std::array<int64_t, N> off = base;
        for (size_t d = extent.size() - 1; d-- > 0;) {
            const int64_t i = r % extent[d];
            r /= extent[d];
            for (size_t k = 0; k < N; ++k) off[k] += i * stride[d][k];
        }
        return off;
    }
};

// Calls run(offsets, n) for every stretch of the innermost dimension, in parallel: each row
// is cut into pieces of at most 16384 elements, so that a walk collapsed into a few long rows
// still spreads over the team. `offsets` are each operand's offset at the stretch's start.
template <size_t N, class F> void for_each_stretch(const Walk<N>& w, F&& run) {
    constexpr int64_t kPiece = 1 << 14;
    const int64_t inner = w.inner();
    const int64_t pieces = (inner + kPiece - 1) / kPiece;
    const std::array<int64_t, N> step = w.inner_stride();
    parallel_for(w.rows() * pieces, w.count(), [&](int64_t task) {
        std::array<int64_t, N> off = w.row_offsets(task / pieces);
        const int64_t begin = task % pieces * kPiece;
        for (size_t k = 0; k < N; ++k) off[k] += begin * step[k];
        run(off, std::min(kPiece, inner - begin));
    });
}

// Copies 4-byte elements along a walk: operand 0 is the destination, operand 1 the source.
inline void walk_copy(const Walk<2>& w, const void* src, void* dst) {
    const auto* s = static_cast<const uint32_t*>(src);
    auto* d = static_cast<uint32_t*>(dst);
    constexpr int64_t kShortRow = 16;
    if (w.extent.size() >= 2 && w.inner() < kShortRow) {
        // Short innermost rows (a change of layout with few channels, such as a 3-plane image to
        // NHWC): walk the two innermost dimensions in one loop nest, so that the work per task
        // is a stretch of the second one rather than a handful of elements.
        Walk<2> outer = w;
        outer.extent.pop_back();
        outer.stride.pop_back();
        const int64_t inner = w.inner();
        const int64_t ds = w.inner_stride()[0], ss = w.inner_stride()[1];
        const int64_t ds2 = outer.inner_stride()[0], ss2 = outer.inner_stride()[1];
        for_each_stretch(outer, [&](const std::array<int64_t, 2>& off, int64_t n) {
            for (int64_t j = 0; j < n; ++j) {
                uint32_t* out = d + off[0] + j * ds2;
                const uint32_t* in = s + off[1] + j * ss2;
                for (int64_t i = 0; i < inner; ++i) out[i * ds] = in[i * ss];
            }
        });
        return;
    }
    const int64_t ds = w.inner_stride()[0];
    const int64_t ss = w.inner_stride()[1];
    for_each_stretch(w, [&](const std::array<int64_t, 2>& off, int64_t n) {
        uint32_t* out = d + off[0];
        const uint32_t* in = s + off[1];
        if (ds == 1 && ss == 1) {
            std::memcpy(out, in, static_cast<size_t>(n) * sizeof(uint32_t));
        } else {
            for (int64_t i = 0; i < n; ++i) out[i * ds] = in[i * ss];
        }
    });
}

} // namespace vorx::rt
