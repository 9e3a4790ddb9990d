// The copy of a strided box out of a plain tensor, shared by SliceTf and StridedSlice.
#pragma once

#include <vector>

#include "ops/layout.hpp"

namespace vorx::rt {

// Along one axis: `size` elements from `start`, `step` apart.
struct AxisSlice {
    int64_t start = 0, size = 0, step = 1;
};

inline Walk<2> slice_walk(const Dims& in, const std::vector<AxisSlice>& slices) {
    const std::vector<int64_t> src = logical_strides(in, Layout::plain);
    Dims out(in.size());
    for (size_t i = 0; i < in.size(); ++i) out[i] = static_cast<int32_t>(slices[i].size);
    const std::vector<int64_t> dst = logical_strides(out, Layout::plain);
    Walk<2> walk;
    for (size_t i = 0; i < in.size(); ++i) {
        walk.add(slices[i].size, {dst[i], src[i] * slices[i].step});
        walk.base[1] += slices[i].start * src[i];
    }
    walk.collapse();
    return walk;
}

} // namespace vorx::rt
