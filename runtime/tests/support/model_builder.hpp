// Builds MNN model files in memory, for tests: a valid model from named inputs, a few ops and
// named outputs in a few lines, or any raw op (unchecked indices, any parameter table) for
// hostile files.
//
//   ModelBuilder b;
//   b.input("x", {1, 3, 4, 4});
//   b.constant("two", {}, {2.0f});
//   b.binary("y", binary_op::kMul, "x", "two");
//   b.output("y");
//   std::vector<uint8_t> file = b.finish();
//
// Tensors are named; a name used for the first time adds a tensor. Every op helper names its
// op after its output tensor.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "format/mnn_generated.h"

namespace vorx::rt::testing {

// MNN's op type numbers.
namespace op_type {
inline constexpr int32_t kBinaryOp = 7, kConcat = 10, kConst = 11, kConvolution = 12, kConvolutionDepthwise = 13,
                         kDeconvolution = 17, kFlatten = 28, kInput = 34, kInterp = 35, kMatMul = 39, kPermute = 46,
                         kPooling = 47, kRank = 66, kReLU6 = 70, kReshape = 73, kShape = 80, kSliceTf = 84,
                         kSoftmax = 85, kSqueeze = 90, kStridedSlice = 91, kUnaryOp = 101, kUnsqueeze = 107,
                         kPooling3D = 112, kConvertTensor = 129, kLayerNorm = 603, kExtra = 512;
}
namespace binary_op {
inline constexpr int32_t kAdd = 0, kSub = 1, kMul = 2, kDiv = 3, kPow = 6, kMinimum = 8, kMaximum = 9;
}
namespace unary_op {
inline constexpr int32_t kAbs = 0, kSigmoid = 29, kHardSwish = 31, kSilu = 34;
}
// MNN_DATA_FORMAT and DataType values.
inline constexpr int8_t kNchw = 0, kNhwc = 1, kNc4hw4 = 2;
inline constexpr int32_t kFloat = 1, kInt32 = 3;

struct ConvOptions {
    int32_t out_channels = 1;
    int32_t in_channels = 0;  // 0: not written
    int32_t kernel_h = 1, kernel_w = 1, stride_h = 1, stride_w = 1, dilate_h = 1, dilate_w = 1, group = 1;
    std::vector<int32_t> pads;  // [top, left, bottom, right]; empty: not written
    int32_t pad_x = 0, pad_y = 0;
    bool relu = false, relu6 = false;
    std::vector<float> weight;  // [out][in/group][kh][kw] ([in][out/group][kh][kw] for Deconvolution)
    std::vector<float> bias;    // empty: not written
};

struct PoolOptions {
    bool average = false, global = false, ceil_mode = false;
    int32_t kernel_h = 1, kernel_w = 1, stride_h = 1, stride_w = 1;
    std::vector<int32_t> pads;  // [top, left, bottom, right]
    int32_t pad_x = 0, pad_y = 0;
    int8_t count_type = 0;
};

class ModelBuilder {
public:
    ModelBuilder() = default;

    flatbuffers::FlatBufferBuilder& fbb() { return fbb_; }

    // The index of a tensor; a new name adds one.
    int32_t tensor(const std::string& name);
    // A tensor name that is not unique (hostile files).
    int32_t add_tensor_name(const std::string& name);

    // Any op, unchecked.
    void add_op(int32_t type, const std::string& name, std::vector<int32_t> inputs, std::vector<int32_t> outputs,
                fb::OpParameter param_type = fb::OpParameter::NONE, flatbuffers::Offset<void> param = 0,
                int8_t default_format = kNchw);

    void input(const std::string& out, std::vector<int32_t> dims, int32_t data_type = kFloat, int8_t format = kNchw);
    void constant(const std::string& out, std::vector<int32_t> dims, const std::vector<float>& values);
    void constant_int(const std::string& out, std::vector<int32_t> dims, const std::vector<int32_t>& values);
    void binary(const std::string& out, int32_t operation, const std::string& a, const std::string& b,
                int32_t activation = 0);
    void unary(const std::string& out, int32_t operation, const std::string& x);
    void relu6(const std::string& out, const std::string& x, float lo = 0.0f, float hi = 6.0f);
    // `type`: op_type::kConvolution, kConvolutionDepthwise or kDeconvolution.
    void conv(const std::string& out, int32_t type, const std::string& x, const ConvOptions& o);
    void pool(const std::string& out, const std::string& x, const PoolOptions& o);
    void global_pool(const std::string& out, const std::string& x, bool average = true);
    // Nearest resize (type 1, asymmetric) by a float [1,1,sh,sw] constant named `scales`.
    void interp(const std::string& out, const std::string& x, const std::string& scales, int32_t resize_type = 1);
    void convert(const std::string& out, const std::string& x, int8_t source, int8_t dest);
    void concat(const std::string& out, const std::vector<std::string>& xs, int32_t axis);
    void reshape(const std::string& out, const std::string& x, const std::string& shape);
    void reshape_to(const std::string& out, const std::string& x, std::vector<int32_t> dims);
    void flatten(const std::string& out, const std::string& x, int32_t axis, int32_t end_axis = 0);
    void squeeze(const std::string& out, const std::string& x, std::vector<int32_t> axes);
    void unsqueeze(const std::string& out, const std::string& x, std::vector<int32_t> axes);
    void permute(const std::string& out, const std::string& x, std::vector<int32_t> order);
    void shape(const std::string& out, const std::string& x);
    void rank(const std::string& out, const std::string& x);
    void slice_tf(const std::string& out, const std::string& x, const std::string& begin, const std::string& size);
    // ONNX-style slice: inputs data, starts, ends and optional axes and steps.
    void strided_slice(const std::string& out, const std::vector<std::string>& inputs);
    void softmax(const std::string& out, const std::string& x, int32_t axis);
    void layer_norm(const std::string& out, const std::string& x, int32_t axes, float epsilon,
                    const std::vector<float>& gamma, const std::vector<float>& beta);
    void mat_mul(const std::string& out, const std::string& a, const std::string& b, bool transpose_a = false,
                 bool transpose_b = false);

    // An op built directly with fbb() (for ops the helpers cannot make, e.g. without outputs).
    void add_raw_op(flatbuffers::Offset<fb::Op> op) { ops_.push_back(op); }

    // Declares a model output by name.
    void output(const std::string& name);

    // What finish() writes besides the ops; the defaults make a valid file.
    struct NetOptions {
        bool write_oplists = true;
        bool write_tensor_names = true;
        int8_t usage = 0;
        std::string biz_code = "MNN";
        std::string uuid = "test";
    };

    // The finished file.
    std::vector<uint8_t> finish() { return finish(NetOptions{}); }
    std::vector<uint8_t> finish(const NetOptions& options);

private:
    void simple(int32_t type, const std::string& out, const std::vector<std::string>& inputs,
                fb::OpParameter param_type = fb::OpParameter::NONE, flatbuffers::Offset<void> param = 0);
    std::vector<int32_t> indices(const std::vector<std::string>& names);

    flatbuffers::FlatBufferBuilder fbb_;
    std::vector<std::string> tensor_names_;
    std::map<std::string, int32_t> tensor_index_;
    std::vector<flatbuffers::Offset<fb::Op>> ops_;
    std::vector<std::string> outputs_;
};

} // namespace vorx::rt::testing
