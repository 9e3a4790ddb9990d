// The decoder of every op type the runtime runs, one per op file; the registry maps MNN's op
// type numbers to them.
#pragma once

#include "ops/decode.hpp"

namespace vorx::rt {

Decoded decode_binary_op(const fb::Op& op);
Decoded decode_concat(const fb::Op& op);
Decoded decode_const(const fb::Op& op);
Decoded decode_convert_tensor(const fb::Op& op);
Decoded decode_convolution(const fb::Op& op);
Decoded decode_convolution_depthwise(const fb::Op& op);
Decoded decode_deconvolution(const fb::Op& op);
Decoded decode_flatten(const fb::Op& op);
Decoded decode_input(const fb::Op& op);
Decoded decode_interp(const fb::Op& op);
Decoded decode_layer_norm(const fb::Op& op);
Decoded decode_mat_mul(const fb::Op& op);
Decoded decode_permute(const fb::Op& op);
Decoded decode_pooling(const fb::Op& op);
Decoded decode_pooling3d(const fb::Op& op);
Decoded decode_rank(const fb::Op& op);
Decoded decode_relu6(const fb::Op& op);
Decoded decode_reshape(const fb::Op& op);
Decoded decode_shape(const fb::Op& op);
Decoded decode_slice_tf(const fb::Op& op);
Decoded decode_softmax(const fb::Op& op);
Decoded decode_squeeze(const fb::Op& op);
Decoded decode_strided_slice(const fb::Op& op);
Decoded decode_unary_op(const fb::Op& op);
Decoded decode_unsqueeze(const fb::Op& op);

} // namespace vorx::rt
