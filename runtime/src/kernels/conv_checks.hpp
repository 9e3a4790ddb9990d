// Checks of a convolution layer's parameters and of the input shapes it is prepared for, shared
// by every implementation so that all of them accept and refuse the same layers and shapes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "conv.hpp"

namespace vorx::rt::kernels {

// Empty when `spec` is a well-formed layer whose weight and bias arrays hold `weight_count` and
// `bias_count` values and whose post-ops are all known kinds; otherwise the reason.
std::string check_conv_layer(const ConvSpec& spec, std::size_t weight_count,
                             std::size_t bias_count, std::span<const PostOp> post_ops);

// Checks a layer as check_conv_layer does and, when it is well formed, flushes the subnormal
// weights and biases to zero. False with the reason in `error` (when not null) otherwise.
bool accept_conv_layer(const ConvSpec& spec, std::vector<float>& weight, std::vector<float>& bias,
                       std::span<const PostOp> post_ops, std::string* error);

// Number of weights a checked layer has.
std::size_t conv_weight_count(const ConvSpec& spec);

// Output spatial size for an input of batch n and size h x w. False, with the reason in `error`
// (when not null), when a dimension is not positive, the input is too small for the kernel, or
// an input or output tensor would not be addressable.
bool conv_output_size(const ConvSpec& spec, int32_t n, int32_t h, int32_t w, int64_t* oh,
                      int64_t* ow, std::string* error);

} // namespace vorx::rt::kernels
