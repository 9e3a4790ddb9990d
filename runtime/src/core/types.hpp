// Element types, MNN's layout tags and the runtime's own storage layouts.
#pragma once

#include <cstdint>

namespace vorx::rt {

// Element types the runtime computes with; both are four bytes wide.
enum class DType : uint8_t { f32, i32 };
inline constexpr size_t kElementBytes = 4;

// MNN's DataType values for them.
inline constexpr int32_t kDataTypeFloat = 1;
inline constexpr int32_t kDataTypeInt32 = 3;

inline const char* dtype_name(DType t) { return t == DType::f32 ? "float" : "int32"; }

// MNN's layout tag of a tensor (MNN_DATA_FORMAT). It is bookkeeping only: the values of every
// op are defined on the logical dimensions, whatever the tag.
enum class Format : int8_t { nchw = 0, nhwc = 1, nc4hw4 = 2 };

// How the runtime stores a tensor. `plain` is dense row-major in the logical dimensions;
// `nhwc` stores a 4-D tensor of logical dims [N,C,H,W] as dense [N][H][W][C], the layout of
// the convolution kernels. MNN's NC4HW4-tagged 4-D tensors are kept in `nhwc`.
enum class Layout : uint8_t { plain, nhwc };

} // namespace vorx::rt
