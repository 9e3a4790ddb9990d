// NdArray construction and ShapeError texts.
#include "common/nd_array.hpp"

#include <cstdint>

namespace vorx {

std::string_view ShapeError::kind_name() const {
    switch (kind) {
    case Kind::IncompatibleShape: return "IncompatibleShape";
    case Kind::IncompatibleLayout: return "IncompatibleLayout";
    case Kind::RangeLimited: return "RangeLimited";
    case Kind::OutOfBounds: return "OutOfBounds";
    case Kind::Unsupported: return "Unsupported";
    case Kind::Overflow: return "Overflow";
    }
    // Reached only for a value outside the listed kinds.
    return "Unsupported";
}

std::string_view ShapeError::description() const {
    switch (kind) {
    case Kind::IncompatibleShape: return "incompatible shapes";
    case Kind::IncompatibleLayout: return "incompatible memory layout";
    case Kind::RangeLimited: return "the shape does not fit in type limits";
    case Kind::OutOfBounds: return "out of bounds indexing";
    case Kind::Unsupported: return "unsupported operation";
    case Kind::Overflow: return "arithmetic overflow";
    }
    return "unsupported operation";
}

// Overflow gives "ShapeError/Overflow: arithmetic overflow".
std::string ShapeError::to_string() const {
    std::string out = "ShapeError/";
    out += kind_name();
    out += ": ";
    out += description();
    return out;
}

Result<NdArray, ShapeError> NdArray::from_shape_vec(std::vector<size_t> shape, std::vector<float> data) {
    // The product of the non-zero dimensions must fit in a signed size, as element offsets do.
    size_t nonzero_product = 1;
    bool has_zero = false;
    for (size_t d : shape) {
        if (d == 0) {
            has_zero = true;
            continue;
        }
        // Checked before multiplying, since the product itself would wrap.
        if (nonzero_product > SIZE_MAX / d) return Err(ShapeError{ShapeError::Kind::Overflow});
        nonzero_product *= d;
    }
    // Overflow also when the product fits in size_t but exceeds PTRDIFF_MAX.
    if (nonzero_product > static_cast<size_t>(PTRDIFF_MAX)) return Err(ShapeError{ShapeError::Kind::Overflow});
    const size_t product = has_zero ? 0 : nonzero_product;
    if (product != data.size()) return Err(ShapeError{ShapeError::Kind::IncompatibleShape});
    return NdArray(std::move(shape), std::move(data));
}

NdArray NdArray::zeros(std::vector<size_t> shape) {
    size_t product = 1;
    // A zero dimension makes the product 0 and the array empty.
    for (size_t d : shape) product *= d;
    return NdArray(std::move(shape), std::vector<float>(product, 0.0f));
}

} // namespace vorx
