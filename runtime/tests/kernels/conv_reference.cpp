// Naive double-precision convolution and the helpers of the kernel tests.
#include "conv_reference.hpp"

#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "winograd.hpp"

namespace vorx::rt::kernels::testing {

// Draws the weights, then the bias, then the input, all from one generator seeded with `seed`. The
// same case and seed therefore always give the same data, and reordering the draws would change
// every value. Weights are uniform in (-scale, scale) with scale = 2/sqrt(fan_in). For example, 96
// input channels and a 3x3 kernel give fan_in 864 and a scale of about 0.068, which keeps sums of
// products near unit size in any layer.
ConvData make_conv_data(const ConvCase& c, uint32_t seed) {
    const ConvSpec& s = c.spec;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const int64_t fan_in = int64_t{s.in_channels / s.group} * s.kernel_h * s.kernel_w;
    const float scale = 2.0f / std::sqrt(static_cast<float>(fan_in));
    // Transposed layers store weights as [in][out/group][kh][kw] and regular ones as
    // [out][in/group][kh][kw]; reference_conv indexes them the same way. The group count is taken
    // to divide both channel counts.
    const size_t weight_count = s.transposed
        ? size_t(s.in_channels) * size_t(s.out_channels / s.group) * s.kernel_h * s.kernel_w
        : size_t(s.out_channels) * size_t(s.in_channels / s.group) * s.kernel_h * s.kernel_w;
    ConvData d;
    d.weight.resize(weight_count);
    for (float& v : d.weight) v = unit(rng) * scale;
    d.bias.resize(size_t(s.out_channels));
    for (float& v : d.bias) v = unit(rng) * 0.5f;
    // The input is NHWC, [n][h][w][in], with values in (-2, 2); the bias lies in (-0.5, 0.5).
    d.src.resize(size_t(c.n) * c.h * c.w * s.in_channels);
    for (float& v : d.src) v = unit(rng) * 2.0f;
    return d;
}

// The dilated kernel spans dilate*(k-1)+1 pixels. Regular example: in 736, k 3, stride 2 and pads
// 1+1 give padded 738, then (738-3)/2+1 = 368. Transposed example: in 184, k 2, stride 2 and no
// pads give 183*2+2 = 368.
int64_t reference_extent(int64_t in, int32_t k, int32_t stride, int32_t dilate, int32_t pad_begin,
                         int32_t pad_end, bool transposed) {
    const int64_t span = int64_t{dilate} * (k - 1) + 1;
    if (transposed) return (in - 1) * stride + span - pad_begin - pad_end;
    const int64_t padded = in + pad_begin + pad_end;
    // An input smaller than the kernel span returns 0. Without this check, the truncating division
    // of a small negative number would yield 0 and the result would be 1.
    return padded < span ? 0 : (padded - span) / stride + 1;
}

namespace {

// Applies one fused operation in double. Clip takes the max with alpha first, so inverted bounds
// give beta.
double post_op(const PostOp& op, double x) {
    switch (op.kind) {
    case PostOp::Kind::Relu: return x > 0 ? x : 0.0;
    case PostOp::Kind::Clip: return std::min(std::max(x, double(op.alpha)), double(op.beta));
    case PostOp::Kind::HardSwish: return x * std::min(std::max(x + 3.0, 0.0), 6.0) / 6.0;
    case PostOp::Kind::Linear: return double(op.alpha) * x + double(op.beta);
    case PostOp::Kind::Sigmoid: return 1.0 / (1.0 + std::exp(-x));
    case PostOp::Kind::Swish: return x / (1.0 + std::exp(-x));
    }
    return x;
}

} // namespace

// The output is NHWC [n][oh][ow][out] and starts zero-filled. Regular layers gather: each output
// sums over its group's input channels and kernel taps, skipping taps that land in padding.
// Transposed layers scatter: each input pixel adds to every output position it reaches, which is
// why the buffer must start at zero, and positions cut off by padding are dropped. Bias and
// post-ops follow for both forms.
std::vector<double> reference_conv(const ConvCase& c, const ConvData& d) {
    const ConvSpec& s = c.spec;
    const int64_t oh = reference_extent(c.h, s.kernel_h, s.stride_h, s.dilate_h, s.pad_top,
                                        s.pad_bottom, s.transposed);
    const int64_t ow = reference_extent(c.w, s.kernel_w, s.stride_w, s.dilate_w, s.pad_left,
                                        s.pad_right, s.transposed);
    const int64_t cin = s.in_channels, cout = s.out_channels;
    const int64_t cg = cin / s.group, cog = cout / s.group;
    const int64_t kh = s.kernel_h, kw = s.kernel_w;
    std::vector<double> out(size_t(c.n * oh * ow * cout), 0.0);
    auto at_out = [&](int64_t b, int64_t y, int64_t x, int64_t o) -> double& {
        return out[size_t(((b * oh + y) * ow + x) * cout + o)];
    };
    auto at_in = [&](int64_t b, int64_t y, int64_t x, int64_t ch) {
        return double(d.src[size_t(((b * c.h + y) * c.w + x) * cin + ch)]);
    };
    for (int64_t b = 0; b < c.n; ++b) {
        if (!s.transposed) {
            // out[o, y, x] = sum w[o, ci, ky, kx] * in[g * cg + ci, y*s - p + ky*d, ...]
            for (int64_t y = 0; y < oh; ++y)
                for (int64_t x = 0; x < ow; ++x)
                    for (int64_t o = 0; o < cout; ++o) {
                        // Output channel o belongs to group o / cog and reads input channels g*cg
                        // through g*cg+cg-1. With group equal to the channel count, each group
                        // holds a single channel.
                        const int64_t g = o / cog;
                        double sum = 0.0;
                        for (int64_t ci = 0; ci < cg; ++ci)
                            for (int64_t ky = 0; ky < kh; ++ky)
                                for (int64_t kx = 0; kx < kw; ++kx) {
                                    const int64_t iy = y * s.stride_h - s.pad_top + ky * s.dilate_h;
                                    const int64_t ix = x * s.stride_w - s.pad_left + kx * s.dilate_w;
                                    if (iy < 0 || iy >= c.h || ix < 0 || ix >= c.w) continue;
                                    const double wv =
                                        d.weight[size_t(((o * cg + ci) * kh + ky) * kw + kx)];
                                    sum += wv * at_in(b, iy, ix, g * cg + ci);
                                }
                        at_out(b, y, x, o) = sum;
                    }
        } else {
            // out[g*cog + co, y*s - p + ky*d, ...] += in[ch, y, x] * w[ch, co, ky, kx]
            for (int64_t y = 0; y < c.h; ++y)
                for (int64_t x = 0; x < c.w; ++x)
                    for (int64_t ch = 0; ch < cin; ++ch) {
                        // In scatter form the group comes from the input channel, and that group's
                        // cog outputs start at channel g*cog.
                        const int64_t g = ch / cg;
                        for (int64_t co = 0; co < cog; ++co)
                            for (int64_t ky = 0; ky < kh; ++ky)
                                for (int64_t kx = 0; kx < kw; ++kx) {
                                    const int64_t oy = y * s.stride_h - s.pad_top + ky * s.dilate_h;
                                    const int64_t ox = x * s.stride_w - s.pad_left + kx * s.dilate_w;
                                    if (oy < 0 || oy >= oh || ox < 0 || ox >= ow) continue;
                                    const double wv =
                                        d.weight[size_t(((ch * cog + co) * kh + ky) * kw + kx)];
                                    at_out(b, oy, ox, g * cog + co) += wv * at_in(b, y, x, ch);
                                }
                    }
        }
    }
    // The channel is the innermost index, so i % cout is the output channel of element i. Post-ops
    // run in list order after the bias.
    for (size_t i = 0; i < out.size(); ++i) {
        double v = out[i] + double(d.bias[i % size_t(cout)]);
        for (const PostOp& op : c.post_ops) v = post_op(op, v);
        out[i] = v;
    }
    return out;
}

// Returns INFINITY on a size mismatch, so the empty vector of a failed run_case exceeds any bound.
// When every reference value is zero, the maximum absolute difference is returned instead of a
// ratio.
double relative_error(const std::vector<float>& got, const std::vector<double>& want) {
    if (got.size() != want.size()) return INFINITY;
    double max_diff = 0.0, max_ref = 0.0;
    for (size_t i = 0; i < got.size(); ++i) {
        const double diff = std::abs(double(got[i]) - want[i]);
        if (!(diff <= max_diff)) max_diff = diff;  // NaN propagates
        max_ref = std::max(max_ref, std::abs(want[i]));
    }
    return max_ref > 0.0 ? max_diff / max_ref : max_diff;
}

// Counts the products per output as (in/group)*kh*kw. For example, 96 channels by 3x3 gives 864,
// which is under 1024, so the bound is 2e-6. 480 channels by 1x3 gives 1440, so the bound is
// 2e-6*sqrt(1440/1024), about 2.37e-6.
double tolerance(const ConvCase& c) {
    const ConvSpec& s = c.spec;
    const double products = double(s.in_channels / s.group) * s.kernel_h * s.kernel_w;
    return 2e-6 * std::max(1.0, std::sqrt(products / 1024.0));
}

double winograd_tolerance(const ConvCase& c) { return 10 * tolerance(c); }

double layer_tolerance(const ConvCase& c) {
    // Uses the looser Winograd bound only when the spec suits Winograd and some SIMD instruction
    // set is available; otherwise it uses the plain float bound.
    return winograd_suits(c.spec) && best_simd_isa() != SimdIsa::None ? winograd_tolerance(c) : tolerance(c);
}

// Each failure is reported with the case name and the layer's error text. It then returns an empty
// vector, so the later comparison fails as well. The output size comes from reference_extent, so
// it matches reference_conv element for element.
std::vector<float> run_case(ConvFactory create, const ConvCase& c, const ConvData& d) {
    std::string error;
    auto layer = create(c.spec, d.weight, d.bias, c.post_ops, &error);
    if (!layer) {
        ADD_FAILURE() << c.name << ": create failed: " << error;
        return {};
    }
    if (!layer->prepare(c.n, c.h, c.w, &error)) {
        ADD_FAILURE() << c.name << ": prepare failed: " << error;
        return {};
    }
    const ConvSpec& s = c.spec;
    const int64_t oh = reference_extent(c.h, s.kernel_h, s.stride_h, s.dilate_h, s.pad_top,
                                        s.pad_bottom, s.transposed);
    const int64_t ow = reference_extent(c.w, s.kernel_w, s.stride_w, s.dilate_w, s.pad_left,
                                        s.pad_right, s.transposed);
    // Filled with NaN so that any output the layer leaves unwritten cannot pass as a plausible
    // value.
    std::vector<float> dst(size_t(c.n * oh * ow * s.out_channels), NAN);
    run_layer(*layer, c.n, c.h, c.w, d.src.data(), dst.data());
    return dst;
}

void run_layer(ConvLayer& layer, int32_t n, int32_t h, int32_t w, const float* src, float* dst) {
    // Filled with NaN so that a kernel reading scratch before writing it produces NaN in its
    // output.
    std::vector<float> scratch(layer.scratch_floats(n, h, w), NAN);
    layer.run(n, h, w, src, dst, scratch);
}

} // namespace vorx::rt::kernels::testing
