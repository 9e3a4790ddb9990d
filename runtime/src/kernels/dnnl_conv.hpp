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

// How `layer` runs inputs of batch n and size h x w at the current OpenMP team size: oneDNN's
// implementation name (for example "brgconv:avx512_core"), "direct" for the runtime's own
// loops (followed by the reason when oneDNN was passed over), or empty when the layer has not
// been prepared for that shape.
std::string conv_implementation(ConvLayer& layer, int32_t n, int32_t h, int32_t w);

} // namespace vorx::rt::kernels
