// The registry of op types: one line per type the runtime runs.
#include "ops/registry.hpp"

#include "ops/decoders.hpp"

namespace vorx::rt {
namespace {

// Each row holds MNN's op type number, its name and its decoder. Lookup scans the rows in order,
// so the first row with a given number wins.
constexpr OpDef kOps[] = {
    {7, "BinaryOp", decode_binary_op},
    {10, "Concat", decode_concat},
    {11, "Const", decode_const},
    {12, "Convolution", decode_convolution},
    {13, "ConvolutionDepthwise", decode_convolution_depthwise},
    {17, "Deconvolution", decode_deconvolution},
    {28, "Flatten", decode_flatten},
    {34, "Input", decode_input},
    {35, "Interp", decode_interp},
    {39, "MatMul", decode_mat_mul},
    {46, "Permute", decode_permute},
    {47, "Pooling", decode_pooling},
    {66, "Rank", decode_rank},
    {70, "ReLU6", decode_relu6},
    {73, "Reshape", decode_reshape},
    {80, "Shape", decode_shape},
    {84, "SliceTf", decode_slice_tf},
    {85, "Softmax", decode_softmax},
    {90, "Squeeze", decode_squeeze},
    {91, "StridedSlice", decode_strided_slice},
    {101, "UnaryOp", decode_unary_op},
    {107, "Unsqueeze", decode_unsqueeze},
    {112, "Pooling3D", decode_pooling3d},
    {129, "ConvertTensor", decode_convert_tensor},
    {603, "LayerNorm", decode_layer_norm},
};

} // namespace

// Walks the table from the front; the pointer it returns points into the static table and stays
// valid for the whole program. It is null for any type without a row.
const OpDef* find_op_def(int32_t type) {
    for (const OpDef& def : kOps) {
        if (def.type == type) return &def;
    }
    return nullptr;
}

std::string op_type_name(int32_t type) {
    const OpDef* def = find_op_def(type);
    // A type without a row is named by its number, so 512 yields "type 512"; a known type yields
    // its table name.
    return def != nullptr ? def->name : "type " + std::to_string(type);
}

} // namespace vorx::rt
