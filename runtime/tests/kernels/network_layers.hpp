// The convolution-like layers of the detection network at 1x3x736x736 and of the recognition
// network at 6x3x48x320, as the runtime meets them: shapes, strides, pads and fused operations
// (the scalar affine in front of a hardswish folded into the weights). Shared by the kernel
// tests and the kernel benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "conv.hpp"

namespace vorx::rt::kernels::testing {

struct NetworkLayer {
    std::string layer_class;  // e.g. "pointwise", "depthwise 5x5", "deconv"
    ConvSpec spec;
    std::vector<PostOp> post_ops;
    int32_t n = 1, h = 1, w = 1;
    int32_t repeat = 1;  // identical layers in the network
};

std::vector<NetworkLayer> detection_layers();
std::vector<NetworkLayer> recognition_layers();

} // namespace vorx::rt::kernels::testing
