// Output extents of every op kind from input extents (and values known while planning), and
// the extents each op refuses, as a table: one tiny model per row, run on zeros.
#include <gtest/gtest.h>

#include <functional>

#include "support/model_builder.hpp"
#include "support/run_model.hpp"

namespace vorx::rt::testing {
namespace {

// Planning fails (the run reports COMPUTE_SIZE_ERROR).
const std::vector<int> kRefused = {-1};

struct ShapeCase {
    const char* name;
    std::vector<int> in;                             // extents of input "x"
    std::function<void(ModelBuilder&)> add;          // makes output "y" from "x"
    std::vector<int> out;                            // expected extents, or kRefused
};

// The fixture holds no state; TestWithParam supplies GetParam for the table rows.
class ShapeInference : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeInference, GivesExtents) {
    const ShapeCase& c = GetParam();
    ModelBuilder b;
    b.input("x", std::vector<int32_t>(c.in.begin(), c.in.end()));
    c.add(b);
    b.output("y");
    size_t n = 1;
    // With a zero extent, n is 0 and the fed tensor is empty.
    for (const int d : c.in) n *= static_cast<size_t>(d);
    const RunResult r = run_model(b.finish(), {{"x", host(c.in, std::vector<float>(n, 0.5f))}});
    // kRefused is {-1}, which no extents that pass planning can equal.
    if (c.out == kRefused) {
        EXPECT_EQ(r.code, 3);
    } else {
        ASSERT_EQ(r.code, 0);
        EXPECT_EQ(r.outputs.at("y").dims, c.out);
    }
}

ConvOptions conv(int out, int in, int k, int s, std::vector<int32_t> pads, int group = 1) {
    ConvOptions o;
    o.out_channels = out;
    o.in_channels = in;
    o.kernel_h = o.kernel_w = k;
    o.stride_h = o.stride_w = s;
    o.group = group;
    o.pads = std::move(pads);
    // The weight count is out * (in / group) * k * k. For example, conv(3, 3, 3, 1, ..., 3) makes
    // 3 * 1 * 9 = 27 values of 0.1.
    o.weight.assign(static_cast<size_t>(out) * (in / group) * k * k, 0.1f);
    return o;
}

// conv-like ops inside the NC4HW4 region the converter writes.
std::function<void(ModelBuilder&)> in_region(std::function<void(ModelBuilder&)> op) {
    // The op must read "x4" and write "r", which the closing convert turns into "y".
    return [op](ModelBuilder& b) {
        b.convert("x4", "x", kNchw, kNc4hw4);
        op(b);
        b.convert("y", "r", kNc4hw4, kNchw);
    };
}

PoolOptions pool(int k, int s, bool ceil, std::vector<int32_t> pads = {}) {
    PoolOptions o;
    o.kernel_h = o.kernel_w = k;
    o.stride_h = o.stride_w = s;
    o.ceil_mode = ceil;
    o.pads = std::move(pads);
    return o;
}

// Worked extents: conv_stride2_pads gives (9 + 2 - 3) / 2 + 1 = 5 and (7 + 2 - 3) / 2 + 1 = 4.
// pool_floor turns 7 with kernel 2 and stride 2 into 3, and ceil mode makes it 4. deconv_2x2_s2
// doubles 3 x 5 to 6 x 10. flatten at 2 multiplies 2 * 3 and 4 * 5.
const ShapeCase kCases[] = {
    {"conv_asymmetric_pads", {1, 3, 5, 5},
     in_region([](ModelBuilder& b) { b.conv("r", op_type::kConvolution, "x4", conv(3, 3, 3, 1, {1, 0, 1, 2}, 3)); }),
     {1, 3, 5, 5}},
    {"conv_stride2_pads", {2, 3, 9, 7},
     in_region([](ModelBuilder& b) { b.conv("r", op_type::kConvolution, "x4", conv(4, 3, 3, 2, {1, 1, 1, 1})); }),
     {2, 4, 5, 4}},
    {"conv_caffe_without_pads", {1, 2, 6, 6},
     in_region([](ModelBuilder& b) {
         ConvOptions o = conv(2, 2, 3, 1, {});
         // With pad_x and pad_y and no pads list, width becomes 6 + 2 * 2 - 3 + 1 = 8 and height 6
         // - 3 + 1 = 4.
         o.pad_x = 2;
         o.pad_y = 0;
         b.conv("r", op_type::kConvolution, "x4", o);
     }),
     {1, 2, 4, 8}},
    {"conv_input_smaller_than_kernel", {1, 2, 2, 2},
     in_region([](ModelBuilder& b) { b.conv("r", op_type::kConvolution, "x4", conv(2, 2, 3, 1, {0, 0, 0, 0})); }), kRefused},
    {"deconv_2x2_s2", {1, 4, 3, 5},
     in_region([](ModelBuilder& b) { b.conv("r", op_type::kDeconvolution, "x4", conv(2, 4, 2, 2, {0, 0, 0, 0})); }),
     {1, 2, 6, 10}},
    {"pool_floor", {1, 2, 7, 7}, in_region([](ModelBuilder& b) { b.pool("r", "x4", pool(2, 2, false)); }), {1, 2, 3, 3}},
    {"pool_ceil", {1, 2, 7, 7}, in_region([](ModelBuilder& b) { b.pool("r", "x4", pool(2, 2, true)); }), {1, 2, 4, 4}},
    {"pool_kernel_clipped", {1, 2, 2, 3}, in_region([](ModelBuilder& b) { b.pool("r", "x4", pool(5, 1, false)); }), {1, 2, 1, 1}},
    {"global_pool", {2, 3, 5, 4}, in_region([](ModelBuilder& b) { b.global_pool("r", "x4"); }), {2, 3, 1, 1}},
    {"interp_float_scales", {1, 2, 3, 5},
     in_region([](ModelBuilder& b) {
         // Float scales multiply the extents and round down: 3 * 2.5 = 7.5 gives 7, and 5 * 0.5
         // gives 2.
         b.constant("s", {4}, {1, 1, 2.5f, 0.5f});
         b.interp("r", "x4", "s");
     }),
     {1, 2, 7, 2}},
    {"interp_int_sizes", {1, 2, 3, 5},
     in_region([](ModelBuilder& b) {
         // Integer values are the output extents themselves; the channel entry 2 equals the
         // input's channels.
         b.constant_int("s", {4}, {1, 2, 6, 4});
         b.interp("r", "x4", "s");
     }),
     {1, 2, 6, 4}},
    {"interp_scaling_channels", {1, 2, 3, 5},
     in_region([](ModelBuilder& b) {
         // A scale of 2 on the channel entry is refused.
         b.constant("s", {4}, {1, 2, 2, 2});
         b.interp("r", "x4", "s");
     }),
     kRefused},
    {"reshape_zero_and_minus_one", {2, 3, 4, 5},
     [](ModelBuilder& b) {
         // 0 copies the input's extent 2, and -1 is inferred as 120 / (2 * 10) = 6.
         b.constant_int("s", {3}, {0, -1, 10});
         b.reshape("y", "x", "s");
     },
     {2, 6, 10}},
    {"reshape_count_mismatch", {2, 3}, [](ModelBuilder& b) { b.reshape_to("y", "x", {4, 2}); }, kRefused},
    // An empty tensor's other extents size its strides and walks: they must stay within bounds.
    {"reshape_empty_to_sane_extents", {0, 3}, [](ModelBuilder& b) { b.reshape_to("y", "x", {0, 3, 1000, 1000}); },
     {0, 3, 1000, 1000}},
    {"reshape_empty_to_huge_extents", {0, 3},
     [](ModelBuilder& b) { b.reshape_to("y", "x", {0, 1 << 20, 1 << 20, 1 << 20}); }, kRefused},
    {"reshape_two_inferred", {2, 3}, [](ModelBuilder& b) { b.reshape_to("y", "x", {-1, -1}); }, kRefused},
    {"flatten_onnx", {2, 3, 4, 5}, [](ModelBuilder& b) { b.flatten("y", "x", 2); }, {6, 20}},
    {"flatten_range", {2, 3, 4, 5}, [](ModelBuilder& b) { b.flatten("y", "x", 1, -2); }, {2, 12, 5}},
    {"squeeze_listed", {1, 3, 1, 5}, [](ModelBuilder& b) { b.squeeze("y", "x", {-2}); }, {1, 3, 5}},
    {"squeeze_all_ones", {1, 3, 1, 5}, [](ModelBuilder& b) { b.squeeze("y", "x", {}); }, {3, 5}},
    {"squeeze_not_one", {1, 3, 1, 5}, [](ModelBuilder& b) { b.squeeze("y", "x", {1}); }, kRefused},
    {"unsqueeze_front_and_back", {3, 5}, [](ModelBuilder& b) { b.unsqueeze("y", "x", {0, -1}); }, {1, 3, 5, 1}},
    {"unsqueeze_scalar", {2},
     [](ModelBuilder& b) {
         // rank yields a scalar, so unsqueezing axis 0 gives extents {1}.
         b.rank("r", "x");
         b.unsqueeze("y", "r", {0});
     },
     {1}},
    {"permute", {2, 3, 4, 5, 6}, [](ModelBuilder& b) { b.permute("y", "x", {2, 0, 3, 1, 4}); }, {4, 2, 5, 3, 6}},
    {"permute_wrong_rank", {2, 3, 4}, [](ModelBuilder& b) { b.permute("y", "x", {0, 2, 1, 3}); }, kRefused},
    {"concat_channels", {1, 2, 3, 3},
     [](ModelBuilder& b) {
         b.relu6("z", "x");
         // relu6 keeps x's extents, so three parts of 2 channels give 6.
         b.concat("y", {"x", "z", "x"}, 1);
     },
     {1, 6, 3, 3}},
    {"concat_mismatch", {1, 2, 3, 3},
     [](ModelBuilder& b) {
         b.permute("z", "x", {0, 1, 3, 2});
         b.constant("c", {1, 2, 3, 4}, std::vector<float>(24, 0.0f));
         // c differs from x in the last extent, 4 against 3, which lies off the concat axis.
         b.concat("y", {"x", "c"}, 1);
     },
     kRefused},
    {"shape", {2, 3, 4}, [](ModelBuilder& b) { b.shape("y", "x"); }, {3}},
    {"rank_is_scalar", {2, 3, 4}, [](ModelBuilder& b) { b.rank("y", "x"); }, {}},
    {"slice_tf", {4, 6},
     [](ModelBuilder& b) {
         // On extent 4, begin -3 resolves to 1 and size 2 keeps rows 1 and 2. Size -1 runs from
         // column 1 to the end, giving 5.
         b.constant_int("begin", {2}, {-3, 1});
         b.constant_int("size", {2}, {2, -1});
         b.slice_tf("y", "x", "begin", "size");
     },
     {2, 5}},
    {"strided_slice_negative_and_past_end", {3, 8, 5},
     [](ModelBuilder& b) {
         // On axis 1, start -6 of 8 resolves to 2 and end 100 clips to 8, giving 6. On axis 2,
         // start 1 and end -1 of 5 give 3.
         b.constant_int("starts", {2}, {-6, 1});
         b.constant_int("ends", {2}, {100, -1});
         b.constant_int("axes", {2}, {1, 2});
         b.strided_slice("y", {"x", "starts", "ends", "axes"});
     },
     {3, 6, 3}},
    {"strided_slice_steps", {10},
     [](ModelBuilder& b) {
         b.constant_int("starts", {1}, {1});
         b.constant_int("ends", {1}, {10});
         b.constant_int("axes", {1}, {0});
         // Step 4 from 1 up to 10 picks 1, 5 and 9.
         b.constant_int("steps", {1}, {4});
         b.strided_slice("y", {"x", "starts", "ends", "axes", "steps"});
     },
     {3}},
    {"strided_slice_empty", {4, 4},
     [](ModelBuilder& b) {
         b.constant_int("starts", {1}, {3});
         // A start past the end with the default step leaves axis 0 empty.
         b.constant_int("ends", {1}, {1});
         b.strided_slice("y", {"x", "starts", "ends"});
     },
     {0, 4}},
    {"mat_mul_broadcast_batches", {2, 1, 3, 4},
     [](ModelBuilder& b) {
         b.constant("w", {5, 4, 6}, std::vector<float>(120, 0.0f));
         // The batch extents 2 x 1 broadcast against 5 to give 2 x 5, and x's inner 4 meets w's 4
         // rows.
         b.mat_mul("y", "x", "w");
     },
     {2, 5, 3, 6}},
    {"mat_mul_transposed", {3, 4},
     [](ModelBuilder& b) {
         b.constant("w", {6, 4}, std::vector<float>(24, 0.0f));
         // Read transposed, w acts as 4 x 6.
         b.mat_mul("y", "x", "w", false, true);
     },
     {3, 6}},
    {"mat_mul_inner_mismatch", {3, 4},
     [](ModelBuilder& b) {
         b.constant("w", {5, 6}, std::vector<float>(30, 0.0f));
         // x's inner 4 does not match w's 5 rows.
         b.mat_mul("y", "x", "w");
     },
     kRefused},
    {"broadcast_one_against_zero", {0, 3},
     [](ModelBuilder& b) {
         b.constant("c", {1, 1}, {1.0f});
         // The extent 1 stretches to match 0, so the result stays empty.
         b.binary("y", binary_op::kAdd, "x", "c");
     },
     {0, 3}},
    {"broadcast_mismatch", {2, 3},
     [](ModelBuilder& b) {
         b.constant("c", {2}, {1.0f, 2.0f});
         // The trailing extents 3 and 2 differ, and neither is 1.
         b.binary("y", binary_op::kAdd, "x", "c");
     },
     kRefused},
    {"binary_mixed_types", {2},
     [](ModelBuilder& b) {
         b.shape("s", "x");
         // shape yields int32 values while x is float.
         b.binary("y", binary_op::kAdd, "x", "s");
     },
     kRefused},
    {"softmax_axis_out_of_range", {2, 7}, [](ModelBuilder& b) { b.softmax("y", "x", 2); }, kRefused},
};

// Each instance is named after its row's name, so the names must be unique and valid gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(Ops, ShapeInference, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace vorx::rt::testing
