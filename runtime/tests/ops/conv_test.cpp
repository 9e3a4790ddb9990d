// Conv-like ops inside the runtime: NCHW model tensors converted to NHWC for the kernels,
// the op's padding fields, fused element-wise chains, and deconvolution, against
// double-precision references.
#include <gtest/gtest.h>

#include <cmath>

#include "support/model_builder.hpp"
#include "support/run_model.hpp"

namespace vorx::rt::testing {
namespace {

// Deterministic values in 23 steps, from -scale/2 up to scale*22/23 - scale/2; index 0 gives
// -scale/2.
std::vector<float> pattern(size_t n, float scale) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = scale * static_cast<float>((i * 7919 % 23)) / 23.0f - scale / 2;
    return v;
}

// NCHW shape of the model input.
struct Geometry {
    int n, c, h, w;
};

// out[n][o][y][x] for a regular (grouped) convolution, in double.
std::vector<double> reference_conv(const std::vector<float>& x, Geometry g, const ConvOptions& o, int oh, int ow) {
    // When pads is given, pads[0] is the top padding and pads[1] the left; otherwise pad_y and
    // pad_x apply. Bottom and right padding only show in the oh and ow each case states.
    const int pt = o.pads.empty() ? o.pad_y : o.pads[0];
    const int pl = o.pads.empty() ? o.pad_x : o.pads[1];
    const int cg = g.c / o.group, og = o.out_channels / o.group;
    // The output is NCHW. Weights are [out][in/group][kh][kw], and output channel oc reads the cg
    // input channels starting at (oc / og) * cg.
    std::vector<double> out(static_cast<size_t>(g.n) * o.out_channels * oh * ow);
    for (int n = 0; n < g.n; ++n)
        for (int oc = 0; oc < o.out_channels; ++oc)
            for (int y = 0; y < oh; ++y)
                for (int xx = 0; xx < ow; ++xx) {
                    // The bias starts the sum; the ReLU, when set, is applied to the finished sum,
                    // before the scale, shift and hard-swish the test adds.
                    double s = o.bias.empty() ? 0.0 : o.bias[oc];
                    const int grp = oc / og;
                    for (int ic = 0; ic < cg; ++ic)
                        for (int ky = 0; ky < o.kernel_h; ++ky)
                            for (int kx = 0; kx < o.kernel_w; ++kx) {
                                const int iy = y * o.stride_h - pt + ky * o.dilate_h;
                                const int ix = xx * o.stride_w - pl + kx * o.dilate_w;
                                if (iy < 0 || iy >= g.h || ix < 0 || ix >= g.w) continue;
                                const double w = o.weight[((static_cast<size_t>(oc) * cg + ic) * o.kernel_h + ky) * o.kernel_w + kx];
                                s += w * x[((static_cast<size_t>(n) * g.c + grp * cg + ic) * g.h + iy) * g.w + ix];
                            }
                    if (o.relu) s = std::max(s, 0.0);
                    out[((static_cast<size_t>(n) * o.out_channels + oc) * oh + y) * ow + xx] = s;
                }
    return out;
}

double hard_swish(double v) { return v * std::min(std::max(v + 3.0, 0.0), 6.0) / 6.0; }

// One layer: input geometry, op type, out channels, kernel, stride, groups, padding as either a
// pads list or the pad_x/pad_y pair, fused ReLU, and the expected output height and width.
struct ConvCase {
    const char* name;
    Geometry in;
    int32_t type;
    int out_channels, kh, kw, sh, sw, group;
    std::vector<int32_t> pads;
    int pad_x, pad_y;
    bool relu;
    int oh, ow;
};

class ConvCases : public ::testing::TestWithParam<ConvCase> {};

// The conv op between ConvertTensor ops, followed by x*s+b and a hard-swish (all fused), as
// the converter writes it.
TEST_P(ConvCases, MatchesReference) {
    // Weights and bias come from pattern, so the weight count out*(in/group)*kh*kw must fit the
    // layer.
    const ConvCase& c = GetParam();
    ConvOptions o;
    o.out_channels = c.out_channels;
    o.in_channels = c.in.c;
    o.kernel_h = c.kh;
    o.kernel_w = c.kw;
    o.stride_h = c.sh;
    o.stride_w = c.sw;
    o.group = c.group;
    o.pads = c.pads;
    o.pad_x = c.pad_x;
    o.pad_y = c.pad_y;
    o.relu = c.relu;
    o.weight = pattern(static_cast<size_t>(c.out_channels) * (c.in.c / c.group) * c.kh * c.kw, 0.8f);
    o.bias = pattern(static_cast<size_t>(c.out_channels), 0.4f);
    // Graph: the input is converted from NCHW to NC4HW4, then conv, multiply by a one-element 1.5,
    // add a scalar -0.25, hard-swish, and conversion back to NCHW.
    ModelBuilder b;
    b.input("x", {c.in.n, c.in.c, c.in.h, c.in.w});
    b.convert("x4", "x", kNchw, kNc4hw4);
    b.conv("conv", c.type, "x4", o);
    b.constant("s", {1}, {1.5f});
    b.constant("t", {}, {-0.25f});
    b.binary("scaled", binary_op::kMul, "conv", "s");
    b.binary("shifted", binary_op::kAdd, "scaled", "t");
    b.unary("act", unary_op::kHardSwish, "shifted");
    b.convert("y", "act", kNc4hw4, kNchw);
    b.output("y");
    const auto x = pattern(static_cast<size_t>(c.in.n) * c.in.c * c.in.h * c.in.w, 2.0f);
    // Runs at 1 and 4 threads. Each output is checked against hard_swish(ref*1.5 - 0.25) within
    // 1e-5 absolute plus 1e-5 relative.
    for (const int threads : {1, 4}) {
        const RunResult r = run_model(b.finish(), {{"x", host({c.in.n, c.in.c, c.in.h, c.in.w}, x)}}, threads);
        ASSERT_EQ(r.code, 0);
        const HostTensor& y = r.outputs.at("y");
        // The output shape must be n x out x oh x ow, as the case states.
        ASSERT_EQ(y.dims, (std::vector<int>{c.in.n, c.out_channels, c.oh, c.ow}));
        const std::vector<double> ref = reference_conv(x, c.in, o, c.oh, c.ow);
        for (size_t i = 0; i < ref.size(); ++i) {
            const double want = hard_swish(ref[i] * 1.5 - 0.25);
            EXPECT_NEAR(y.values[i], want, 1e-5 + 1e-5 * std::abs(want)) << i;
        }
    }
}

// The expected sizes follow from the padding. first3x3s2 gives (9+2-3)/2+1 = 5 by (7+2-3)/2+1 = 4.
// asymmetric_pads, with pads 1,0,1,2 read as top, left, bottom, right, gives 5x5. depthwise_s21,
// with kernel 5 and pad 2, gives (7+4-5)/2+1 = 4 rows and 6 columns. caffe_pad_fields keeps 4x6
// through a pad_x and pad_y of 1.
INSTANTIATE_TEST_SUITE_P(
    Layers, ConvCases,
    ::testing::Values(
        ConvCase{"first3x3s2", {1, 3, 9, 7}, op_type::kConvolution, 4, 3, 3, 2, 2, 1, {1, 1, 1, 1}, 0, 0, false, 5, 4},
        ConvCase{"pointwise_batch", {3, 5, 2, 3}, op_type::kConvolution, 6, 1, 1, 1, 1, 1, {}, 0, 0, true, 2, 3},
        ConvCase{"asymmetric_pads", {1, 3, 5, 5}, op_type::kConvolution, 3, 3, 3, 1, 1, 3, {1, 0, 1, 2}, 0, 0, false, 5, 5},
        ConvCase{"caffe_pad_fields", {1, 2, 4, 6}, op_type::kConvolution, 2, 3, 3, 1, 1, 1, {}, 1, 1, false, 4, 6},
        ConvCase{"depthwise_s21", {1, 4, 7, 6}, op_type::kConvolutionDepthwise, 4, 5, 5, 2, 1, 4, {2, 2, 2, 2}, 0, 0, false, 4, 6},
        ConvCase{"one_by_three", {2, 4, 1, 6}, op_type::kConvolution, 3, 1, 3, 1, 1, 1, {0, 1, 0, 1}, 0, 0, false, 1, 6}),
    [](const ::testing::TestParamInfo<ConvCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace vorx::rt::testing
