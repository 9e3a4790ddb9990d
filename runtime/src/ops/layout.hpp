// Where each logical element of a tensor sits in its storage layout, and conversions between
// layouts.
#pragma once

#include <memory>
#include <vector>

#include "core/dims.hpp"
#include "core/types.hpp"
#include "ops/op.hpp"
#include "ops/walk.hpp"

namespace vorx::rt {

// The storage layout a tensor of this rank takes for `want`: nhwc exists for 4-D only.
inline Layout layout_for_rank(Layout want, size_t rank) { return rank == 4 ? want : Layout::plain; }

// Logical axes in storage order, outermost first.
std::vector<size_t> storage_order(size_t rank, Layout layout);

// The element stride of each logical axis in the given layout.
std::vector<int64_t> logical_strides(const Dims& dims, Layout layout);

// True when both layouts put every element at the same place (e.g. NCHW and NHWC of a
// [N,C,1,1] tensor), so converting is free.
bool same_memory_order(const Dims& dims, Layout a, Layout b);

// The walk that writes a tensor densely in layout `to`, reading it from layout `from`.
Walk<2> conversion_walk(const Dims& dims, Layout from, Layout to);

// A step copying input 0 into output 0 along a walk.
class WalkCopyStep final : public Step {
public:
    explicit WalkCopyStep(Walk<2> walk) : walk_(std::move(walk)) {}
    void run(const StepIo& io) override { walk_copy(walk_, io.in[0], io.out[0]); }

private:
    Walk<2> walk_;
};

} // namespace vorx::rt
