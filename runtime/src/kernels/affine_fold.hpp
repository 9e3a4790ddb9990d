// Folding of a layer's leading scalar affine post-op into its weights and bias.
//
// oneDNN 2.6's jit post-op code (every brgemm convolution, depthwise and matmul kernel) gives
// each element-wise post-op the parameters of the first post-op of the same kind, so a chain
// such as affine, hardswish, affine computes the second affine with the first one's numbers.
// The networks put a scalar affine on both sides of every hardswish: folding the first into
// the layer leaves one affine in the chain, which oneDNN then computes right inside the kernel.
#pragma once

#include <vector>

#include "conv.hpp"

namespace vorx::rt::kernels {

// When post_ops starts with an affine alpha*x + beta and a later post-op is an affine with
// other parameters, scales every weight by alpha, makes the bias alpha*bias + beta and drops
// the first post-op. Nothing changes when alpha is zero or a parameter or result is not finite
// (the chain then runs as it is, its unfusable tail in the runtime's own epilogue).
void fold_leading_affine(std::vector<float>& weight, std::vector<float>& bias,
                         std::vector<PostOp>& post_ops);

} // namespace vorx::rt::kernels
