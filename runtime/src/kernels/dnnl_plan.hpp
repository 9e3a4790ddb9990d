// The oneDNN primitive a convolution layer runs for one input shape, in one of three forms:
// a convolution, a matrix product (1x1 layers on 1x1 maps), or, for a transposed layer whose
// kernel equals its stride, a 1x1 convolution to one channel block per kernel tap whose output
// is then spread over the output grid (oneDNN's own deconvolution is far slower).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <dnnl.hpp>

#include "conv.hpp"

namespace vorx::rt::kernels {

enum class DnnlForm : uint8_t { Conv, MatMul, TapsThenScatter };

// The form a layer takes for inputs of size h x w, or none when it has no oneDNN form
// (transposed layers whose taps overlap, pad or dilate: those run the direct loops).
std::optional<DnnlForm> dnnl_form(const ConvSpec& spec, int32_t h, int32_t w);

struct DnnlPrimitive {
    dnnl::primitive primitive;
    dnnl::memory::desc src, weights, bias, dst;
    std::string impl;  // oneDNN's name of the implementation it chose
};

// Builds the primitive for batch n and size h x w, with `post_ops` fused after the bias.
// Throws dnnl::error when oneDNN refuses the layer.
DnnlPrimitive make_dnnl_primitive(DnnlForm form, const ConvSpec& spec, int32_t n, int32_t h,
                                  int32_t w, const dnnl::post_ops& post_ops);

// The layer's weights in the plain layout `form` reads them in: the descriptor, and `storage`
// filled when the layout differs from the layer's own (whose data is `weight`).
dnnl::memory::desc user_weights(DnnlForm form, const ConvSpec& spec,
                                const std::vector<float>& weight, std::vector<float>* storage);

// The bias as `form` reads it (repeated per kernel tap for TapsThenScatter).
std::vector<float> form_bias(DnnlForm form, const ConvSpec& spec, const std::vector<float>& bias);

} // namespace vorx::rt::kernels
