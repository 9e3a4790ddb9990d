// The copy of a strided box out of a plain tensor, and the op shape shared by SliceTf and
// StridedSlice.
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

// An op whose output is a strided box of its first input; the box follows from the inputs.
class BoxSliceOp : public Op {
public:
    // The box along every axis of input 0, from the inputs (bounds known while planning).
    virtual Result<std::vector<AxisSlice>> slices(std::span<const ValueInfo* const> in) const = 0;

    Status infer(std::span<const ValueInfo* const> in, std::span<ValueInfo> out) const final {
        VORX_TRY_ASSIGN(const std::vector<AxisSlice> s, slices(in));
        out[0] = *in[0];
        out[0].data = nullptr;
        for (size_t i = 0; i < s.size(); ++i) out[0].dims[i] = static_cast<int32_t>(s[i].size);
        return {};
    }

    Result<std::unique_ptr<Step>> plan(const PlanArgs& args) const final {
        VORX_TRY_ASSIGN(const std::vector<AxisSlice> s, slices(args.in));
        return std::unique_ptr<Step>(std::make_unique<WalkCopyStep>(slice_walk(args.in[0]->dims, s)));
    }
};

} // namespace vorx::rt
