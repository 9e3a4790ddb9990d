// The element-wise operations fused after a convolution's bias, computed by the runtime itself
// (the direct path, and the tail a oneDNN primitive cannot fuse with the same meaning), and the
// flushing of subnormal parameters when a layer is made.
#pragma once

#include <cstddef>
#include <span>

#include "conv.hpp"

namespace vorx::rt::kernels {

// True for the kinds PostOp defines.
bool post_op_kind_known(PostOp::Kind kind);

// Applies `ops` in order to each of the `count` values at `data`.
void apply_post_ops(std::span<const PostOp> ops, float* data, std::size_t count);

// The same, spread over the calling thread's OpenMP team.
void apply_post_ops_parallel(std::span<const PostOp> ops, float* data, std::size_t count);

// Replaces every subnormal value with a zero of the same sign. Subnormal weights and biases slow
// down the vector kernels considerably and contribute nothing above 1.2e-38 to the results.
void flush_subnormals(std::span<float> values);

} // namespace vorx::rt::kernels
