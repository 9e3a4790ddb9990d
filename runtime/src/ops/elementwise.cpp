// Broadcasting of extents and the walk over broadcast operands.
#include "ops/elementwise.hpp"

#include <algorithm>

namespace vorx::rt {

Result<Dims> broadcast_dims(const Dims& a, const Dims& b) {
    const size_t rank = std::max(a.size(), b.size());
    Dims out(rank);
    for (size_t i = 0; i < rank; ++i) {
        // The shorter operand's missing leading axes count as 1. For example, a = [3, 1, 5] and b
        // = [4, 1] give rank 3, b reads as [1, 4, 1], and the output is [3, 4, 5].
        const int32_t da = i < rank - a.size() ? 1 : a[i - (rank - a.size())];
        const int32_t db = i < rank - b.size() ? 1 : b[i - (rank - b.size())];
        if (da != db && da != 1 && db != 1) {
            return fail("Broad cast error, dim1 = " + std::to_string(da) + ", dim2 = " + std::to_string(db));
        }
        out[i] = da == 1 ? db : da;
    }
    return out;
}

namespace {

// The strides of an input broadcast to `out`, per logical axis of `out`.
std::vector<int64_t> broadcast_strides(const Dims& out, const Dims& in, Layout layout) {
    const std::vector<int64_t> own = logical_strides(in, layout);
    const size_t lead = out.size() - in.size();
    std::vector<int64_t> strides(out.size(), 0);
    // An extent of 1 gets stride 0, so every position along that output axis reads the same
    // element. The leading axes the input lacks also stay 0.
    for (size_t i = 0; i < in.size(); ++i) strides[lead + i] = in[i] == 1 ? 0 : own[i];
    return strides;
}

} // namespace

Walk<3> broadcast_walk(const Dims& out, Layout out_layout, const Dims& a, Layout a_layout,
                       const Dims& b, Layout b_layout) {
    const std::vector<int64_t> so = logical_strides(out, out_layout);
    const std::vector<int64_t> sa = broadcast_strides(out, a, a_layout);
    const std::vector<int64_t> sb = broadcast_strides(out, b, b_layout);
    Walk<3> walk;
    // Axes are added in the output's storage order, so the walk follows the output's memory
    // layout. Each input's strides are only read along it.
    for (const size_t axis : storage_order(out.size(), out_layout)) {
        walk.add(out[axis], {so[axis], sa[axis], sb[axis]});
    }
    walk.collapse();
    return walk;
}

} // namespace vorx::rt
