// NdArray construction from a shape and row-major data, and ShapeError texts.
#include "common/nd_array.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace vorx {
namespace {

using Kind = ShapeError::Kind;

// The product of the extents must equal the data length, and an empty shape counts as one element.
// Overflow is reported rather than a length mismatch, even when a zero extent would make the
// product zero.
TEST(NdArray, FromShapeVec) {
    struct Case {
        std::vector<size_t> shape;
        size_t length;
        std::optional<Kind> error;
    };
    const Case cases[] = {
        {{2, 3}, 6, std::nullopt},
        {{1, 40, 6625}, 265000, std::nullopt},
        {{1, 0, 5}, 0, std::nullopt},
        {{}, 1, std::nullopt},  // no dimensions: one element
        {{}, 0, Kind::IncompatibleShape},
        {{2, 3}, 5, Kind::IncompatibleShape},
        {{SIZE_MAX, 2}, 0, Kind::Overflow},
        {{SIZE_MAX}, 0, Kind::Overflow},            // beyond what an element offset can reach
        {{0, SIZE_MAX, SIZE_MAX}, 0, Kind::Overflow},  // zero elements, but the other extents overflow
    };
    for (const Case& c : cases) {
        // Each case supplies exactly its length of 1.0 values, so only the shape decides success.
        const auto array = NdArray::from_shape_vec(c.shape, std::vector<float>(c.length, 1.0f));
        if (c.error) {
            ASSERT_FALSE(array.ok()) << ::testing::PrintToString(c.shape);
            EXPECT_EQ(array.error().kind, *c.error);
        } else {
            ASSERT_TRUE(array.ok()) << ::testing::PrintToString(c.shape);
            EXPECT_EQ(array->shape(), c.shape);
            EXPECT_EQ(array->size(), c.length);
        }
    }
}

// Data keeps the order it was given in, so index 2 of a 2 x 2 array is row 1, column 0.
TEST(NdArray, KeepsDataInRowMajorOrder) {
    auto array = NdArray::from_shape_vec({2, 2}, {1.0f, 2.0f, 3.0f, 4.0f});
    ASSERT_TRUE(array.ok());
    EXPECT_EQ(array->ndim(), 2u);
    EXPECT_EQ(array->dim(1), 2u);
    EXPECT_EQ(array->data()[2], 3.0f);
    // take_data is called on an rvalue and hands back the stored values in the same order.
    EXPECT_EQ(std::move(*array).take_data(), (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));
}

TEST(NdArray, Zeros) {
    // The element count is the product of the extents, 2 x 3 x 4 = 24, and every element is zero.
    const NdArray array = NdArray::zeros({2, 3, 4});
    EXPECT_EQ(array.size(), 24u);
    for (float v : array.data()) EXPECT_EQ(v, 0.0f);
}

// For every kind the display text and the debug text are the same string: "ShapeError/", the kind
// name, then a message.
TEST(ShapeError, DisplayAndDebugTextsOfEveryKind) {
    struct Case {
        Kind kind;
        const char* text;
    };
    const Case cases[] = {
        {Kind::IncompatibleShape, "ShapeError/IncompatibleShape: incompatible shapes"},
        {Kind::IncompatibleLayout, "ShapeError/IncompatibleLayout: incompatible memory layout"},
        {Kind::RangeLimited, "ShapeError/RangeLimited: the shape does not fit in type limits"},
        {Kind::OutOfBounds, "ShapeError/OutOfBounds: out of bounds indexing"},
        {Kind::Unsupported, "ShapeError/Unsupported: unsupported operation"},
        {Kind::Overflow, "ShapeError/Overflow: arithmetic overflow"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShapeError{c.kind}.to_string(), c.text);
        EXPECT_EQ(ShapeError{c.kind}.debug_string(), c.text);
    }
}

} // namespace
} // namespace vorx
