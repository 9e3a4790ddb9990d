// Storage positions of logical elements, and layout conversions.
#include "ops/layout.hpp"

namespace vorx::rt {

std::vector<size_t> storage_order(size_t rank, Layout layout) {
    if (layout == Layout::nhwc && rank == 4) return {0, 2, 3, 1};
    std::vector<size_t> order(rank);
    for (size_t i = 0; i < rank; ++i) order[i] = i;
    return order;
}

std::vector<int64_t> logical_strides(const Dims& dims, Layout layout) {
    const std::vector<size_t> order = storage_order(dims.size(), layout);
    std::vector<int64_t> strides(dims.size());
    int64_t s = 1;
    for (size_t k = order.size(); k-- > 0;) {
        strides[order[k]] = s;
        s *= dims[order[k]];
    }
    return strides;
}

bool same_memory_order(const Dims& dims, Layout a, Layout b) {
    if (layout_for_rank(a, dims.size()) == layout_for_rank(b, dims.size())) return true;
    // NCHW and NHWC of a 4-D tensor agree when the channel or the plane is a single element.
    return dims[1] == 1 || int64_t{dims[2]} * dims[3] == 1 || element_count(dims) == 0;
}

Walk<2> conversion_walk(const Dims& dims, Layout from, Layout to) {
    const std::vector<int64_t> src = logical_strides(dims, from);
    const std::vector<int64_t> dst = logical_strides(dims, to);
    Walk<2> walk;
    for (const size_t axis : storage_order(dims.size(), to)) walk.add(dims[axis], {dst[axis], src[axis]});
    walk.collapse();
    return walk;
}

} // namespace vorx::rt
