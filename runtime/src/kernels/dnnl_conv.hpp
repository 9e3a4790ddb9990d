// The oneDNN path of ConvLayer: per input shape (and OpenMP team size) a cached oneDNN
// primitive with the bias and the fusable element-wise operations inside it, the weights
// reordered once per format oneDNN asks for, and the direct loops as the fallback for shapes
// oneDNN would only serve with its slow reference code or cannot serve at all.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "conv.hpp"

namespace vorx::rt::kernels {

// Same contract as ConvLayer::create.
std::unique_ptr<ConvLayer> create_dnnl_conv(const ConvSpec& spec, std::vector<float> weight,
                                            std::vector<float> bias,
                                            std::vector<PostOp> post_ops, std::string* error);

} // namespace vorx::rt::kernels
