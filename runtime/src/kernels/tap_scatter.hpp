// The second stage of a transposed convolution whose kernel equals its stride: every input
// pixel's kernel taps, computed as kh * kw channel blocks by a pointwise convolution, are
// written to their own output pixels (a depth-to-space move), with the remaining element-wise
// operations applied on the way.
#pragma once

#include <cstdint>
#include <span>

#include "conv.hpp"

namespace vorx::rt::kernels {

// taps: [n][h][w][kh][kw][channels]; dst: [n][h * kh][w * kw][channels].
void scatter_taps(const float* taps, int64_t n, int64_t h, int64_t w, int32_t kh, int32_t kw,
                  int64_t channels, std::span<const PostOp> post_ops, float* dst);

} // namespace vorx::rt::kernels
