// Tensor extents and the checked arithmetic on them.
#include "core/dims.hpp"

namespace vorx::rt {

int64_t element_count(std::span<const int32_t> dims) {
    // A zero extent anywhere empties the tensor, but the other extents must still be sane:
    // their products size strides and walks, also of an empty tensor.
    int64_t nonzero = 1;
    bool empty = false;
    for (const int32_t d : dims) {
        if (d < 0) return -1;
        if (d == 0) {
            empty = true;
        } else if (nonzero > kMaxElements / d) {
            return -1;
        } else {
            nonzero *= d;
        }
    }
    return empty ? 0 : nonzero;
}

int64_t extent_product(std::span<const int32_t> dims, size_t begin, size_t end) {
    int64_t count = 1;
    for (size_t i = begin; i < end && i < dims.size(); ++i) count *= dims[i];
    return count;
}

std::string dims_text(std::span<const int32_t> dims) {
    std::string text = "[";
    for (size_t i = 0; i < dims.size(); ++i) {
        if (i > 0) text += ',';
        text += std::to_string(dims[i]);
    }
    return text + "]";
}

int32_t normalize_axis(int64_t axis, size_t rank) {
    const int64_t r = static_cast<int64_t>(rank);
    if (axis < 0) axis += r;
    return axis >= 0 && axis < r ? static_cast<int32_t>(axis) : -1;
}

} // namespace vorx::rt
