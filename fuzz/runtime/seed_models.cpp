// Writes the fuzzer's seed corpus: small valid models covering the op kinds of the real
// networks (a conv region with fused activations, pooling, resizing, the int32 shape
// arithmetic, attention-like matrix products), each also cut short and with altered bytes.
// Usage: vorx_fuzz_runtime_seeds <folder>.
#include <cstdio>
#include <string>

#include "support/model_builder.hpp"

using namespace vorx::rt::testing;

namespace {

// True only if the file opens, all bytes are written and fclose succeeds.
bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Square kernel with k / 2 padding on all four sides and constant weights and biases; the weight
// count is out * (in / group) * k * k, so conv(4, 3, 3, 2) has 108 weights and the depthwise
// conv(4, 4, 3, 1, 4) has 4 * 1 * 9 = 36.
ConvOptions conv(int out, int in, int k, int stride, int group = 1) {
    ConvOptions o;
    o.out_channels = out;
    o.in_channels = in;
    o.kernel_h = o.kernel_w = k;
    o.stride_h = o.stride_w = stride;
    o.group = group;
    o.pads = {k / 2, k / 2, k / 2, k / 2};
    o.weight.assign(static_cast<size_t>(out) * (in / group) * k * k, 0.05f);
    o.bias.assign(static_cast<size_t>(out), 0.1f);
    return o;
}

std::vector<uint8_t> conv_region() {
    ModelBuilder b;
    // Height and width of -1 are left open; the model fuzzer replaces any extent below 1 with 4
    // before planning.
    b.input("x", {1, 3, -1, -1});
    // The convolutions run on the NC4HW4 layout, so the input is converted here and converted back
    // to NCHW before the output.
    b.convert("x4", "x", kNchw, kNc4hw4);
    b.conv("c1", op_type::kConvolution, "x4", conv(4, 3, 3, 2));
    // A one-element constant and a rank-0 one, so the multiply and the add broadcast from both
    // shapes.
    b.constant("s", {1}, {0.5f});
    b.constant("t", {}, {0.25f});
    b.binary("m", binary_op::kMul, "c1", "s");
    b.binary("a", binary_op::kAdd, "m", "t");
    b.unary("h", unary_op::kHardSwish, "a");
    b.conv("dw", op_type::kConvolutionDepthwise, "h", conv(4, 4, 3, 1, 4));
    // A global pool, a gate bounded by 0 and 1, and a multiply back onto dw form a channel-gating
    // pattern.
    b.global_pool("g", "dw");
    b.relu6("gate", "g", 0.0f, 1.0f);
    b.binary("se", binary_op::kMul, "dw", "gate");
    b.constant("up", {4}, {1, 1, 2, 2});
    b.interp("i", "se", "up");
    b.conv("d", op_type::kDeconvolution, "i", conv(1, 4, 2, 2));
    b.unary("p", unary_op::kSigmoid, "d");
    b.convert("y", "p", kNc4hw4, kNchw);
    b.output("y");
    return b.finish();
}

// Builds the reshape target from the input's shape at run time: rank r = 3, m = min(2, 3) = 2, k =
// 3 - 2 = 1, prefix = the first element of {2, 3, 4} = {2}, target = {2, -1}, so y is 2 x 12.
std::vector<uint8_t> shape_arithmetic() {
    ModelBuilder b;
    b.input("x", {2, 3, 4});
    b.shape("s", "x");
    b.rank("r", "x");
    b.constant_int("two", {}, {2});
    b.binary("m", binary_op::kMinimum, "two", "r");
    b.binary("k", binary_op::kSub, "r", "m");
    b.unsqueeze("k1", "k", {0});
    b.constant_int("zero", {1}, {0});
    b.slice_tf("prefix", "s", "zero", "k1");
    b.constant_int("minus", {1}, {-1});
    b.concat("target", {"prefix", "minus"}, 0);
    b.reshape("y", "x", "target");
    b.output("y");
    return b.finish();
}

// For the 1 x 4 x 6 input, a = n times its transpose is 1 x 4 x 4; it is softmaxed on the last
// axis, reshaped back to a's runtime shape, multiplied with n to 1 x 4 x 6, then sliced along axis
// 1 from 1 to 3 and squeezed.
std::vector<uint8_t> attention() {
    ModelBuilder b;
    b.input("x", {1, 4, 6});
    b.layer_norm("n", "x", 1, 1e-5f, std::vector<float>(6, 1.0f), std::vector<float>(6, 0.0f));
    b.permute("t", "n", {0, 2, 1});
    b.mat_mul("a", "n", "t");
    b.flatten("f", "a", 2);
    b.softmax("p", "f", -1);
    b.shape("sa", "a");
    b.reshape("pa", "p", "sa");
    b.mat_mul("o", "pa", "n");
    b.constant_int("starts", {1}, {1});
    b.constant_int("ends", {1}, {3});
    b.constant_int("axes", {1}, {1});
    b.strided_slice("sl", {"o", "starts", "ends", "axes"});
    b.squeeze("y", "sl", {});
    b.output("y");
    return b.finish();
}

std::vector<uint8_t> pooling() {
    ModelBuilder b;
    // The 3 x 2 average pool with stride 3 x 2 turns the 6 x 6 extent into 2 x 3; the second pool
    // then runs with uneven padding.
    b.input("x", {1, 2, 6, 6});
    b.convert("x4", "x", kNchw, kNc4hw4);
    PoolOptions o;
    o.average = true;
    o.kernel_h = 3;
    o.kernel_w = 2;
    o.stride_h = 3;
    o.stride_w = 2;
    b.pool("p", "x4", o);
    PoolOptions m;
    m.kernel_h = m.kernel_w = 2;
    m.stride_h = m.stride_w = 1;
    m.pads = {1, 1, 0, 0};
    b.pool("q", "p", m);
    b.convert("y", "q", kNc4hw4, kNchw);
    b.output("y");
    return b.finish();
}

// The model, its first 60 percent, and a copy with every 37th byte of its middle half inverted.
bool write_variants(const std::string& path, const std::vector<uint8_t>& model) {
    // The first 60 percent, for example 600 bytes of a 1000-byte model; the cast gives the
    // iterator a signed offset.
    const std::vector<uint8_t> cut(model.begin(), model.begin() + static_cast<long>(model.size() * 6 / 10));
    std::vector<uint8_t> altered = model;
    // For a 1000-byte model the inverted bytes are at 250, 287, 324 and so on, below 750.
    for (size_t i = model.size() / 4; i < model.size() * 3 / 4; i += 37) altered[i] = static_cast<uint8_t>(~altered[i]);
    // The && chain stops at the first failed write.
    return write(path + ".mnn", model) && write(path + ".cut.mnn", cut) && write(path + ".altered.mnn", altered);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    // No trailing slash is added here because each base name below starts with one.
    const std::string dir = argv[1];
    // Each model writes three files; the first failure skips the rest and gives status 1.
    const bool ok = write_variants(dir + "/conv_region", conv_region()) &&
                    write_variants(dir + "/shape_arithmetic", shape_arithmetic()) &&
                    write_variants(dir + "/attention", attention()) && write_variants(dir + "/pooling", pooling());
    return ok ? 0 : 1;
}
