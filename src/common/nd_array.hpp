// NdArray: an n-dimensional array of 32-bit floats in row-major order, the tensors that
// cross between the model runner and the pipeline, and ShapeError, the array's error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace vorx {

struct ShapeError {
    enum class Kind : uint8_t {
        IncompatibleShape,
        IncompatibleLayout,
        RangeLimited,
        OutOfBounds,
        Unsupported,
        Overflow,
    };
    Kind kind;

    std::string_view kind_name() const;
    std::string_view description() const;
    // "ShapeError/{kind}: {description}"; the debug text is the same.
    std::string to_string() const;
    std::string debug_string() const { return to_string(); }
    bool operator==(const ShapeError&) const = default;
};

class NdArray {
public:
    NdArray() = default;

    // An array of `shape` holding `data` in row-major order. IncompatibleShape when the
    // lengths differ, Overflow when the product of the dimensions does not fit in size_t.
    static Result<NdArray, ShapeError> from_shape_vec(std::vector<size_t> shape, std::vector<float> data);
    // An array of `shape`, every element 0.0 (the shape's product must fit in size_t).
    static NdArray zeros(std::vector<size_t> shape);

    const std::vector<size_t>& shape() const { return shape_; }
    size_t ndim() const { return shape_.size(); }
    size_t dim(size_t axis) const { return shape_[axis]; }
    size_t size() const { return data_.size(); }

    std::span<float> data() { return data_; }
    std::span<const float> data() const { return data_; }
    std::vector<float> take_data() && { return std::move(data_); }

private:
    NdArray(std::vector<size_t> shape, std::vector<float> data)
        : shape_(std::move(shape)), data_(std::move(data)) {}

    std::vector<size_t> shape_;
    std::vector<float> data_;
};

} // namespace vorx
