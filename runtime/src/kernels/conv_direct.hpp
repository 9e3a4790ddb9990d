// The direct convolution: plain loops over NHWC for every layer ConvSpec can describe (groups,
// strides, dilation, asymmetric padding, transposed). It is the fallback of the oneDNN path and
// the implementation the fast path is checked against.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "conv.hpp"

namespace vorx::rt::kernels {

// Same contract as ConvLayer::create; null with the reason in `error` for a malformed layer.
std::unique_ptr<ConvLayer> create_direct_conv(const ConvSpec& spec, std::vector<float> weight,
                                              std::vector<float> bias,
                                              std::vector<PostOp> post_ops, std::string* error);

} // namespace vorx::rt::kernels
