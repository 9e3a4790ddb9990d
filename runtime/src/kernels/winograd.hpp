// Winograd F(4x4, 3x3) convolution for 3x3 stride-1 layers over NHWC: every 4x4 block of output
// pixels (a tile) comes from a 6x6 input window through 36 products per input and output channel
// instead of 144. The input windows are transformed (B^T d B), multiplied with the transformed
// weights (G g G^T, computed once in double) as 36 small matrix products over the channels, and
// the products transformed back (A^T m A), with the bias and the post-ops applied on the way out.
//
// It serves the large-map 3x3 layers of the detection network's neck and head, where the direct
// algorithm of oneDNN spends most of the network's time. Rounding differs from the direct sum
// (the transforms mix inputs of different sizes), within about 1e-5 of the largest output; every
// output is computed by the same operations whatever the thread count.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "conv.hpp"
#include "simd_isa.hpp"

namespace vorx::rt::kernels {

// True for the layers the kernel computes: regular (group 1) 3x3 layers with stride 1, no
// dilation, padding below 3, at least 16 input and 8 output channels (below that the transforms
// cost more than the products they save).
bool winograd_suits(const ConvSpec& spec);

// A layer for which winograd_suits(spec) holds, on `isa` (which the CPU must run). Same
// contract as ConvLayer::create.
std::unique_ptr<ConvLayer> create_winograd_conv(const ConvSpec& spec, std::vector<float> weight,
                                                std::vector<float> bias, std::vector<PostOp> post_ops,
                                                SimdIsa isa, std::string* error);

} // namespace vorx::rt::kernels
