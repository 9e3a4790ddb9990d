// Builds MNN model files in memory, for tests.
#include "support/model_builder.hpp"

#include <type_traits>

namespace vorx::rt::testing {

using flatbuffers::Offset;

// Returns the recorded index for a known name; otherwise appends the name to tensor_names_ and
// records it. The first new name gets 0 and the next 1, so indices always match positions in the
// written tensor_name list.
int32_t ModelBuilder::tensor(const std::string& name) {
    const auto it = tensor_index_.find(name);
    if (it != tensor_index_.end()) return it->second;
    return tensor_index_[name] = add_tensor_name(name);
}

// Appends without touching tensor_index_, so a repeated name gets a second index while tensor()
// keeps returning the index it recorded first.
int32_t ModelBuilder::add_tensor_name(const std::string& name) {
    tensor_names_.push_back(name);
    return static_cast<int32_t>(tensor_names_.size() - 1);
}

// Resolves names in order and adds any unseen one, so an op may name an input before any op
// produces it.
std::vector<int32_t> ModelBuilder::indices(const std::vector<std::string>& names) {
    std::vector<int32_t> out;
    for (const std::string& n : names) out.push_back(tensor(n));
    return out;
}

void ModelBuilder::add_op(int32_t type, const std::string& name, std::vector<int32_t> inputs,
                          std::vector<int32_t> outputs, fb::OpParameter param_type, Offset<void> param,
                          int8_t default_format) {
    // FlatBuffers cannot start a table while another is being built, so the vectors and the name
    // string are created before OpBuilder starts. The caller must likewise finish the param table
    // before this call.
    const auto in = fbb_.CreateVector(inputs);
    const auto out = fbb_.CreateVector(outputs);
    const auto n = fbb_.CreateString(name);
    fb::OpBuilder op(fbb_);
    op.add_input_indexes(in);
    op.add_output_indexes(out);
    op.add_name(n);
    op.add_type(type);
    op.add_main_type(param_type);
    // With a null param only main_type is written, as for Shape and Rank, which carry no table.
    if (!param.IsNull()) op.add_main(param);
    op.add_default_dimention_format(default_format);
    // Ops are kept in call order and are written as the oplists vector only in finish().
    ops_.push_back(op.Finish());
}

void ModelBuilder::simple(int32_t type, const std::string& out, const std::vector<std::string>& inputs,
                          fb::OpParameter param_type, Offset<void> param) {
    // Inputs are resolved in their own statement before tensor(out), so new input names take lower
    // indices than the output.
    std::vector<int32_t> in = indices(inputs);
    add_op(type, out, std::move(in), {tensor(out)}, param_type, param);
}

void ModelBuilder::input(const std::string& out, std::vector<int32_t> dims, int32_t data_type, int8_t format) {
    const auto p = fb::CreateInput(fbb_, fbb_.CreateVector(dims), data_type, format);
    // An Input op has no inputs; its Input table carries the dims, data type and format.
    add_op(op_type::kInput, out, {}, {tensor(out)}, fb::OpParameter::Input, p.Union());
}

namespace {

// A Blob holding `values` in the vector of its element type.
template <class T>
Offset<fb::Blob> make_blob(flatbuffers::FlatBufferBuilder& fbb, const std::vector<int32_t>& dims, const std::vector<T>& values) {
    const auto d = fbb.CreateVector(dims);
    const auto v = fbb.CreateVector(values);
    fb::BlobBuilder blob(fbb);
    blob.add_dims(d);
    // The element type picks both the data type code and the field: float goes to float32s with
    // kFloat, and any other type goes to int32s with kInt32.
    if constexpr (std::is_same_v<T, float>) {
        blob.add_data_type(kFloat);
        blob.add_float32s(v);
    } else {
        blob.add_data_type(kInt32);
        blob.add_int32s(v);
    }
    return blob.Finish();
}

} // namespace

void ModelBuilder::constant(const std::string& out, std::vector<int32_t> dims, const std::vector<float>& values) {
    const auto blob = make_blob(fbb_, dims, values);
    // The Const op has no inputs and holds its values in a Blob; the values are written as given,
    // with no check against dims.
    add_op(op_type::kConst, out, {}, {tensor(out)}, fb::OpParameter::Blob, blob.Union());
}

void ModelBuilder::constant_int(const std::string& out, std::vector<int32_t> dims, const std::vector<int32_t>& values) {
    const auto blob = make_blob(fbb_, dims, values);
    add_op(op_type::kConst, out, {}, {tensor(out)}, fb::OpParameter::Blob, blob.Union());
}

void ModelBuilder::binary(const std::string& out, int32_t operation, const std::string& a, const std::string& b,
                          int32_t activation) {
    // The BinaryOp table records float as its data type, whatever the input tensors hold.
    const auto p = fb::CreateBinaryOp(fbb_, operation, kFloat, activation);
    simple(op_type::kBinaryOp, out, {a, b}, fb::OpParameter::BinaryOp, p.Union());
}

void ModelBuilder::unary(const std::string& out, int32_t operation, const std::string& x) {
    const auto p = fb::CreateUnaryOp(fbb_, operation);
    simple(op_type::kUnaryOp, out, {x}, fb::OpParameter::UnaryOp, p.Union());
}

void ModelBuilder::relu6(const std::string& out, const std::string& x, float lo, float hi) {
    const auto p = fb::CreateRelu6(fbb_, lo, hi);
    simple(op_type::kReLU6, out, {x}, fb::OpParameter::Relu6, p.Union());
}

void ModelBuilder::conv(const std::string& out, int32_t type, const std::string& x, const ConvOptions& o) {
    // The pads, weight and bias vectors and the common table are all built outside the
    // Convolution2D builder, and pads is built before Convolution2DCommonBuilder starts, because
    // FlatBuffers builds one table at a time. Empty pads or bias leave those fields absent.
    const auto pads = o.pads.empty() ? Offset<flatbuffers::Vector<int32_t>>() : fbb_.CreateVector(o.pads);
    fb::Convolution2DCommonBuilder c(fbb_);
    c.add_pad_x(o.pad_x);
    c.add_pad_y(o.pad_y);
    c.add_kernel_x(o.kernel_w);
    c.add_kernel_y(o.kernel_h);
    c.add_stride_x(o.stride_w);
    c.add_stride_y(o.stride_h);
    c.add_dilate_x(o.dilate_w);
    c.add_dilate_y(o.dilate_h);
    c.add_group(o.group);
    c.add_output_count(o.out_channels);
    c.add_input_count(o.in_channels);
    c.add_relu(o.relu);
    c.add_relu6(o.relu6);
    if (!pads.IsNull()) c.add_pads(pads);
    const auto common = c.Finish();
    const auto weight = fbb_.CreateVector(o.weight);
    const auto bias = o.bias.empty() ? Offset<flatbuffers::Vector<float>>() : fbb_.CreateVector(o.bias);
    fb::Convolution2DBuilder p(fbb_);
    p.add_common(common);
    p.add_weight(weight);
    if (!bias.IsNull()) p.add_bias(bias);
    // Convolution, depthwise convolution and deconvolution share this Convolution2D table and
    // differ only in `type`.
    simple(type, out, {x}, fb::OpParameter::Convolution2D, p.Finish().Union());
}

void ModelBuilder::pool(const std::string& out, const std::string& x, const PoolOptions& o) {
    const auto pads = o.pads.empty() ? Offset<flatbuffers::Vector<int32_t>>() : fbb_.CreateVector(o.pads);
    fb::PoolBuilder p(fbb_);
    p.add_pad_x(o.pad_x);
    p.add_pad_y(o.pad_y);
    p.add_is_global(o.global);
    p.add_kernel_x(o.kernel_w);
    p.add_kernel_y(o.kernel_h);
    p.add_stride_x(o.stride_w);
    p.add_stride_y(o.stride_h);
    // Pool type 1 is written for average pooling and 0 for max.
    p.add_type(o.average ? 1 : 0);
    p.add_ceil_model(o.ceil_mode);
    if (!pads.IsNull()) p.add_pads(pads);
    p.add_count_type(o.count_type);
    simple(op_type::kPooling, out, {x}, fb::OpParameter::Pool, p.Finish().Union());
}

void ModelBuilder::global_pool(const std::string& out, const std::string& x, bool average) {
    // Only type and is_global are set; kernel, stride and padding stay at the schema's defaults.
    fb::Pool3DBuilder p(fbb_);
    p.add_type(average ? 1 : 0);
    p.add_is_global(true);
    simple(op_type::kPooling3D, out, {x}, fb::OpParameter::Pool3D, p.Finish().Union());
}

void ModelBuilder::interp(const std::string& out, const std::string& x, const std::string& scales,
                          int32_t resize_type) {
    fb::InterpBuilder p(fbb_);
    p.add_resize_type(resize_type);
    // The ctm value is fixed, so only resize_type varies between calls; the scale factors come
    // from the second input.
    p.add_ctm(4);
    simple(op_type::kInterp, out, {x, scales}, fb::OpParameter::Interp, p.Finish().Union());
}

void ModelBuilder::convert(const std::string& out, const std::string& x, int8_t source, int8_t dest) {
    const auto p = fb::CreateTensorConvertInfo(fbb_, source, dest);
    simple(op_type::kConvertTensor, out, {x}, fb::OpParameter::TensorConvertInfo, p.Union());
}

void ModelBuilder::concat(const std::string& out, const std::vector<std::string>& xs, int32_t axis) {
    const auto p = fb::CreateAxis(fbb_, axis);
    simple(op_type::kConcat, out, xs, fb::OpParameter::Axis, p.Union());
}

void ModelBuilder::reshape(const std::string& out, const std::string& x, const std::string& shape) {
    // No dims vector is written, so the target shape comes from the `shape` tensor, the second
    // input. reshape_to below writes the dims instead and takes one input.
    const auto p = fb::CreateReshape(fbb_, 0, kNchw);
    simple(op_type::kReshape, out, {x, shape}, fb::OpParameter::Reshape, p.Union());
}

void ModelBuilder::reshape_to(const std::string& out, const std::string& x, std::vector<int32_t> dims) {
    const auto p = fb::CreateReshape(fbb_, fbb_.CreateVector(dims), kNchw);
    simple(op_type::kReshape, out, {x}, fb::OpParameter::Reshape, p.Union());
}

void ModelBuilder::flatten(const std::string& out, const std::string& x, int32_t axis, int32_t end_axis) {
    const auto p = fb::CreateFlatten(fbb_, axis, end_axis);
    simple(op_type::kFlatten, out, {x}, fb::OpParameter::Flatten, p.Union());
}

void ModelBuilder::squeeze(const std::string& out, const std::string& x, std::vector<int32_t> axes) {
    // Squeeze and unsqueeze share SqueezeParam and differ only in op type.
    const auto p = fb::CreateSqueezeParam(fbb_, fbb_.CreateVector(axes));
    simple(op_type::kSqueeze, out, {x}, fb::OpParameter::SqueezeParam, p.Union());
}

void ModelBuilder::unsqueeze(const std::string& out, const std::string& x, std::vector<int32_t> axes) {
    const auto p = fb::CreateSqueezeParam(fbb_, fbb_.CreateVector(axes));
    simple(op_type::kUnsqueeze, out, {x}, fb::OpParameter::SqueezeParam, p.Union());
}

void ModelBuilder::permute(const std::string& out, const std::string& x, std::vector<int32_t> order) {
    const auto p = fb::CreatePermute(fbb_, fbb_.CreateVector(order));
    simple(op_type::kPermute, out, {x}, fb::OpParameter::Permute, p.Union());
}

// No parameter table is written, so main_type stays NONE.
void ModelBuilder::shape(const std::string& out, const std::string& x) { simple(op_type::kShape, out, {x}); }

void ModelBuilder::rank(const std::string& out, const std::string& x) { simple(op_type::kRank, out, {x}); }

void ModelBuilder::slice_tf(const std::string& out, const std::string& x, const std::string& begin,
                            const std::string& size) {
    simple(op_type::kSliceTf, out, {x, begin, size});
}

void ModelBuilder::strided_slice(const std::string& out, const std::vector<std::string>& inputs) {
    fb::StridedSliceParamBuilder p(fbb_);
    // from_type 1 is written for the ONNX-style input list of data, starts, ends and optional axes
    // and steps.
    p.add_from_type(1);
    simple(op_type::kStridedSlice, out, inputs, fb::OpParameter::StridedSliceParam, p.Finish().Union());
}

void ModelBuilder::softmax(const std::string& out, const std::string& x, int32_t axis) {
    const auto p = fb::CreateAxis(fbb_, axis);
    simple(op_type::kSoftmax, out, {x}, fb::OpParameter::Axis, p.Union());
}

void ModelBuilder::layer_norm(const std::string& out, const std::string& x, int32_t axes, float epsilon,
                              const std::vector<float>& gamma, const std::vector<float>& beta) {
    // The axis vector holds `axes` copies of -1, so axes = 2 writes [-1, -1]. An empty gamma or
    // beta leaves that field absent.
    const auto axis = fbb_.CreateVector(std::vector<int32_t>(static_cast<size_t>(axes), -1));
    const auto g = gamma.empty() ? Offset<flatbuffers::Vector<float>>() : fbb_.CreateVector(gamma);
    const auto b = beta.empty() ? Offset<flatbuffers::Vector<float>>() : fbb_.CreateVector(beta);
    fb::LayerNormBuilder p(fbb_);
    p.add_axis(axis);
    p.add_epsilon(epsilon);
    if (!g.IsNull()) p.add_gamma(g);
    if (!b.IsNull()) p.add_beta(b);
    simple(op_type::kLayerNorm, out, {x}, fb::OpParameter::LayerNorm, p.Finish().Union());
}

void ModelBuilder::mat_mul(const std::string& out, const std::string& a, const std::string& b, bool transpose_a,
                           bool transpose_b) {
    fb::MatMulBuilder p(fbb_);
    p.add_transpose_a(transpose_a);
    p.add_transpose_b(transpose_b);
    simple(op_type::kMatMul, out, {a, b}, fb::OpParameter::MatMul, p.Finish().Union());
}

// Only the name is stored; finish() writes it as given, without checking that any op produces it.
void ModelBuilder::output(const std::string& name) { outputs_.push_back(name); }

std::vector<uint8_t> ModelBuilder::finish(const NetOptions& options) {
    // All vectors and strings are built before NetBuilder starts, for the same one-table-at-a-time
    // rule.
    const auto ops = fbb_.CreateVector(ops_);
    const auto names = fbb_.CreateVectorOfStrings(tensor_names_);
    const auto outputs = fbb_.CreateVectorOfStrings(outputs_);
    const auto biz = fbb_.CreateString(options.biz_code);
    const auto id = fbb_.CreateString(options.uuid);
    fb::NetBuilder net(fbb_);
    net.add_biz_code(biz);
    // NetOptions can drop oplists or tensor_name, to make files that lack them.
    if (options.write_oplists) net.add_oplists(ops);
    net.add_output_name(outputs);
    if (options.write_tensor_names) net.add_tensor_name(names);
    net.add_source_type(3);
    net.add_usage(options.usage);
    net.add_mnn_uuid(id);
    fbb_.Finish(net.Finish());
    // Returns a copy of the finished bytes rather than a view into fbb_.
    return std::vector<uint8_t>(fbb_.GetBufferPointer(), fbb_.GetBufferPointer() + fbb_.GetSize());
}

} // namespace vorx::rt::testing
