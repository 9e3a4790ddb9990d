// Values of the runtime's own ops on tiny tensors against double-precision references (or
// exact values where the op only moves data).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>

#include "support/model_builder.hpp"
#include "support/run_model.hpp"

namespace vorx::rt::testing {
namespace {

std::vector<float> ramp(size_t n, float start = -1.0f, float step = 0.37f) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = start + step * static_cast<float>(i % 11) - 0.05f * static_cast<float>(i / 11);
    return v;
}

// Runs the builder's model on input "x" and returns output "y".
HostTensor run_y(ModelBuilder& b, std::vector<int> dims, const std::vector<float>& x, int threads = 1) {
    // Marks "y" as an output before finishing, so callers only have to build a tensor named "y".
    b.output("y");
    const RunResult r = run_model(b.finish(), {{"x", host(std::move(dims), x)}}, threads);
    EXPECT_EQ(r.code, 0);
    // On a nonzero code the failure is already recorded, and an empty tensor comes back, so the
    // caller's later size or value checks fail instead of reading an output that may be absent.
    return r.code == 0 ? r.outputs.at("y") : HostTensor{};
}

void expect_close(const std::vector<float>& got, const std::vector<double>& want, double rel = 1e-6) {
    ASSERT_EQ(got.size(), want.size());
    // The absolute floor of 1e-7 keeps expected zeros from demanding an exact match. For example,
    // want 2.0 with rel 1e-6 allows an error of 2.1e-6.
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-7 + rel * std::abs(want[i])) << i;
}

TEST(UnaryOps, HardSwishSigmoidSiluClamp) {
    // The inputs straddle the hard-swish corners at -3 and 3, include 0, and reach 30, where
    // sigmoid and SiLU saturate.
    const std::vector<float> x = {-5.0f, -3.0f, -1.5f, 0.0f, 0.5f, 3.0f, 4.0f, 30.0f};
    struct Case {
        int32_t op;
        // A plain function pointer is enough because the lambdas below capture nothing and convert
        // to it.
        double (*f)(double);
    };
    const Case cases[] = {
        {unary_op::kHardSwish, [](double v) { return v * std::min(std::max(v + 3, 0.0), 6.0) / 6; }},
        {unary_op::kSigmoid, [](double v) { return 1 / (1 + std::exp(-v)); }},
        {unary_op::kSilu, [](double v) { return v / (1 + std::exp(-v)); }},
    };
    for (const Case& c : cases) {
        ModelBuilder b;
        b.input("x", {8});
        b.unary("y", c.op, "x");
        std::vector<double> want;
        // The reference is computed on each float input widened to double.
        for (const float v : x) want.push_back(c.f(v));
        expect_close(run_y(b, {8}, x).values, want);
    }
    ModelBuilder b;
    b.input("x", {8});
    // The expected list shows this relu6 clamping to [0, 1]: -5 gives 0, 0.5 stays 0.5, and 3
    // gives 1.
    b.relu6("y", "x", 0.0f, 1.0f);
    expect_close(run_y(b, {8}, x).values, {0, 0, 0, 0, 0.5, 1, 1, 1});
}

TEST(BinaryOp, Int32ArithmeticWrapsAround) {
    ModelBuilder b;
    b.input("x", {1});
    // INT_MAX and INT_MIN sit at the edges, so adding or subtracting one must wrap: INT_MAX + 1
    // becomes INT_MIN and INT_MIN - 1 becomes INT_MAX.
    b.constant_int("a", {3}, {INT_MAX, INT_MIN, 7});
    // A scalar with empty extents broadcasts against the three-element a.
    b.constant_int("one", {}, {1});
    b.binary("sum", binary_op::kAdd, "a", "one");
    b.binary("diff", binary_op::kSub, "a", "one");
    b.binary("least", binary_op::kMinimum, "a", "one");
    b.output("sum");
    b.output("diff");
    b.output("least");
    // The ops read only constants; x is fed only because the model declares it as an input.
    const RunResult r = run_model(b.finish(), {{"x", host({1}, {0})}});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.outputs.at("sum").ints, (std::vector<int32_t>{INT_MIN, INT_MIN + 1, 8}));
    EXPECT_EQ(r.outputs.at("diff").ints, (std::vector<int32_t>{INT_MAX - 1, INT_MAX, 6}));
    // The minimum of INT_MIN and 1 is INT_MIN, so a signed comparison is required.
    EXPECT_EQ(r.outputs.at("least").ints, (std::vector<int32_t>{1, INT_MIN, 1}));
}

TEST(BinaryOp, ReluActivationAndSubtractFromConstant) {
    ModelBuilder b;
    b.input("x", {2, 3});
    b.constant("c", {3}, {1.0f, 0.0f, -2.0f});
    // Computes c - x, with the constant as the first operand broadcast along the rows, and
    // activation 1. The expected values show ReLU: row 0 gives 1 - 0.5 = 0.5, 0 - (-1) = 1 and -2
    // - (-3) = 1, while row 1 gives -1, -0.25 and -1, all clamped to 0.
    b.binary("y", binary_op::kSub, "c", "x", 1);
    const std::vector<float> x = {0.5f, -1.0f, -3.0f, 2.0f, 0.25f, -1.0f};
    expect_close(run_y(b, {2, 3}, x).values, {0.5, 1, 1, 0, 0, 0});
}

TEST(Softmax, DominantLogitAndInnerAxis) {
    {
        ModelBuilder b;
        b.input("x", {2, 7});
        b.softmax("y", "x", -1);
        std::vector<float> x = ramp(14);
        // A logit of 30 dominates its row. The reference subtracts the row maximum so exp stays
        // finite, and the other entries of row 0 come out near zero, where the 1e-7 absolute floor
        // governs.
        x[3] = 30.0f;
        std::vector<double> want(14);
        for (int r = 0; r < 2; ++r) {
            double m = -1e300, sum = 0;
            for (int i = 0; i < 7; ++i) m = std::max(m, double{x[r * 7 + i]});
            for (int i = 0; i < 7; ++i) sum += std::exp(x[r * 7 + i] - m);
            for (int i = 0; i < 7; ++i) want[r * 7 + i] = std::exp(x[r * 7 + i] - m) / sum;
        }
        expect_close(run_y(b, {2, 7}, x).values, want, 1e-5);
    }
    {
        ModelBuilder b;
        b.input("x", {2, 3, 4});
        // Axis 1 of [2, 3, 4] is the middle axis: each softmax runs over 3 elements spaced 4
        // apart.
        b.softmax("y", "x", 1);
        const std::vector<float> x = ramp(24);
        std::vector<double> want(24);
        for (int o = 0; o < 2; ++o)
            for (int k = 0; k < 4; ++k) {
                double sum = 0;
                // No maximum is subtracted here because ramp(24) stays below 3, where exp cannot
                // overflow.
                for (int a = 0; a < 3; ++a) sum += std::exp(double{x[(o * 3 + a) * 4 + k]});
                for (int a = 0; a < 3; ++a) want[(o * 3 + a) * 4 + k] = std::exp(double{x[(o * 3 + a) * 4 + k]}) / sum;
            }
        expect_close(run_y(b, {2, 3, 4}, x).values, want, 1e-5);
    }
}

TEST(LayerNorm, LastAxisWithScaleShiftAndSmallEpsilon) {
    ModelBuilder b;
    b.input("x", {2, 3, 5});
    const std::vector<float> gamma = {1.0f, 0.5f, -2.0f, 1.5f, 0.25f}, beta = {0.0f, 0.1f, 0.2f, -0.3f, 1.0f};
    // The reference normalizes each run of 5 along the last axis, one gamma and beta entry per
    // position.
    b.layer_norm("y", "x", 1, 1e-6f, gamma, beta);
    const std::vector<float> x = ramp(30, -2.0f, 0.61f);
    std::vector<double> want(30);
    // There are six rows, from the 2 x 3 leading extents.
    for (int r = 0; r < 6; ++r) {
        double mean = 0, var = 0;
        for (int i = 0; i < 5; ++i) mean += x[r * 5 + i];
        mean /= 5;
        for (int i = 0; i < 5; ++i) var += (x[r * 5 + i] - mean) * (x[r * 5 + i] - mean);
        // This is the population variance: divide by 5, not 4.
        var /= 5;
        for (int i = 0; i < 5; ++i) want[r * 5 + i] = (x[r * 5 + i] - mean) / std::sqrt(var + 1e-6) * gamma[i] + beta[i];
    }
    expect_close(run_y(b, {2, 3, 5}, x).values, want, 1e-5);
}

TEST(MatMul, BatchedBroadcastAndTransposed) {
    ModelBuilder b;
    b.input("x", {2, 1, 3, 4});
    const std::vector<float> w = ramp(3 * 5 * 4, 0.3f, -0.11f);
    // w is [batch 3][rows 5][inner 4] and is read transposed as 4 x 5. Its batch of 3 broadcasts
    // against x's batch extent of 1, giving output batches 2 x 3.
    b.constant("w", {3, 5, 4}, w);  // [batch 3][h 5][l 4], used transposed
    b.mat_mul("y", "x", "w", false, true);
    const std::vector<float> x = ramp(24);
    std::vector<double> want;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            for (int e = 0; e < 3; ++e)
                for (int h = 0; h < 5; ++h) {
                    double s = 0;
                    // x's batch i is shared by all three j, and w's batch j by both i. The
                    // transpose walks w's row h along l with stride 1, so its inner 4 meets x's
                    // inner 4.
                    for (int l = 0; l < 4; ++l) s += double{x[(i * 3 + e) * 4 + l]} * w[(j * 5 + h) * 4 + l];
                    want.push_back(s);
                }
    const HostTensor y = run_y(b, {2, 1, 3, 4}, x);
    EXPECT_EQ(y.dims, (std::vector<int>{2, 3, 3, 5}));
    expect_close(y.values, want, 1e-5);
}

TEST(Permute, FiveAxesMoveEveryElement) {
    ModelBuilder b;
    b.input("x", {2, 3, 4, 5, 6});
    // Output axis k takes input axis perm[k], so extents {2, 3, 4, 5, 6} become {4, 2, 5, 3, 6}.
    b.permute("y", "x", {2, 0, 3, 1, 4});
    std::vector<float> x(720);
    for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i);
    const HostTensor y = run_y(b, {2, 3, 4, 5, 6}, x);
    ASSERT_EQ(y.dims, (std::vector<int>{4, 2, 5, 3, 6}));
    size_t k = 0;
    for (int c = 0; c < 4; ++c)
        for (int a = 0; a < 2; ++a)
            for (int d = 0; d < 5; ++d)
                for (int bb = 0; bb < 3; ++bb)
                    for (int e = 0; e < 6; ++e) EXPECT_EQ(y.values[k++], ((((a * 3 + bb) * 4 + c) * 5 + d) * 6 + e));
}

TEST(StridedSlice, PicksStridedElements) {
    ModelBuilder b;
    b.input("x", {3, 10});
    // On axis 0, extent 3, start -2 resolves to 1 and end 3 keeps rows 1 and 2. On axis 1, start
    // 1, end 10 and step 3 pick columns 1, 4 and 7. With x holding its indices, that gives 11, 14,
    // 17, 21, 24 and 27.
    b.constant_int("starts", {2}, {-2, 1});
    b.constant_int("ends", {2}, {3, 10});
    b.constant_int("axes", {2}, {0, 1});
    b.constant_int("steps", {2}, {1, 3});
    b.strided_slice("y", {"x", "starts", "ends", "axes", "steps"});
    std::vector<float> x(30);
    for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i);
    const HostTensor y = run_y(b, {3, 10}, x);
    EXPECT_EQ(y.dims, (std::vector<int>{2, 3}));
    EXPECT_EQ(y.values, (std::vector<float>{11, 14, 17, 21, 24, 27}));
}

// NHWC region ops: the data goes through ConvertTensor into NHWC storage and back.
HostTensor run_region(const std::function<void(ModelBuilder&)>& op, std::vector<int> dims, const std::vector<float>& x,
                      int threads = 1) {
    ModelBuilder b;
    b.input("x", std::vector<int32_t>(dims.begin(), dims.end()));
    // The op callback must read "x4" and write "r", because the closing convert reads "r".
    b.convert("x4", "x", kNchw, kNc4hw4);
    op(b);
    b.convert("y", "r", kNc4hw4, kNchw);
    return run_y(b, std::move(dims), x, threads);
}

TEST(Interp, NearestUpscalesByTwoAndFour) {
    const std::vector<float> x = ramp(2 * 2 * 3);
    for (const float s : {2.0f, 4.0f}) {
        const HostTensor y = run_region(
            [s](ModelBuilder& b) {
                // The scales leave batch and channel as they are and multiply H and W by s.
                b.constant("s", {4}, {1, 1, s, s});
                b.interp("r", "x4", "s");
            },
            {1, 2, 2, 3}, x);
        const int k = static_cast<int>(s);
        ASSERT_EQ(y.dims, (std::vector<int>{1, 2, 2 * k, 3 * k}));
        for (int c = 0; c < 2; ++c)
            for (int yy = 0; yy < 2 * k; ++yy)
                for (int xx = 0; xx < 3 * k; ++xx)
                    EXPECT_EQ(y.values[(c * 2 * k + yy) * 3 * k + xx], x[(c * 2 + yy / k) * 3 + xx / k]);
    }
}

// Source positions are dst x in/out: floor picks under type 1, floor(src + 0.499) under type 4,
// so a position exactly halfway goes to the lower pixel.
TEST(Interp, RoundingModeRoundsHalfDown) {
    struct Case {
        int type;
        int in_h, in_w, out_h, out_w;
        std::vector<float> want;  // the input holds its own flat indices
    };
    const Case cases[] = {
        // Width 4 -> 3: sources 0, 1.33, 2.67.
        {1, 1, 4, 1, 3, {0, 1, 2}},
        {4, 1, 4, 1, 3, {0, 1, 3}},
        // Width 2 -> 4: sources 0, 0.5, 1, 1.5; the halfway ones round down.
        {1, 1, 2, 1, 4, {0, 0, 1, 1}},
        {4, 1, 2, 1, 4, {0, 0, 1, 1}},
        // Height 2 -> 4 the same way, and width 2 -> 5 (sources 0, 0.4, 0.8, 1.2, 1.6).
        {4, 2, 1, 4, 1, {0, 0, 1, 1}},
        {4, 1, 2, 1, 5, {0, 0, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        std::vector<float> x(static_cast<size_t>(c.in_h * c.in_w));
        for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i);
        const HostTensor y = run_region(
            [&c](ModelBuilder& b) {
                // Integer values are taken as output extents, not scale factors.
                b.constant_int("s", {4}, {1, 1, c.out_h, c.out_w});
                b.interp("r", "x4", "s", c.type);
            },
            {1, 1, c.in_h, c.in_w}, x);
        EXPECT_EQ(y.values, c.want) << "type " << c.type << ", " << c.in_h << "x" << c.in_w << " -> " << c.out_h
                                    << "x" << c.out_w;
    }
}

TEST(Pooling, AverageCountsPaddingOnlyWhenAsked) {
    // 3x3 windows, stride 2, one pixel of padding: corner windows hold 4 real pixels of 9.
    const std::vector<float> x = ramp(16, 1.0f, 0.5f);
    for (const int8_t count_type : {1, 2}) {
        PoolOptions o;
        o.average = true;
        o.kernel_h = o.kernel_w = 3;
        o.stride_h = o.stride_w = 2;
        o.pads = {1, 1, 1, 1};
        // Per the reference below, count_type 1 divides by the full window of 9 and count_type 2
        // by the real pixels only. The top-left window, for example, holds pixels (0..1, 0..1), so
        // it divides by 9 or by 4.
        o.count_type = count_type;
        const HostTensor y = run_region([o](ModelBuilder& b) { b.pool("r", "x4", o); }, {1, 1, 4, 4}, x);
        ASSERT_EQ(y.dims, (std::vector<int>{1, 1, 2, 2}));
        for (int oy = 0; oy < 2; ++oy)
            for (int ox = 0; ox < 2; ++ox) {
                double sum = 0;
                int n = 0;
                for (int iy = oy * 2 - 1; iy < oy * 2 + 2; ++iy)
                    for (int ix = ox * 2 - 1; ix < ox * 2 + 2; ++ix)
                        if (iy >= 0 && iy < 4 && ix >= 0 && ix < 4) sum += x[iy * 4 + ix], ++n;
                EXPECT_NEAR(y.values[oy * 2 + ox], sum / (count_type == 1 ? 9 : n), 1e-6);
            }
    }
    // 1x3 windows, stride 2, across a row of 4 with no left pad and one right pad: the second
    // window holds two pixels and the right pad, which is counted only when asked.
    const std::vector<float> rows{1, 2, 3, 4, 5, 6, 7, 8};
    const struct {
        int8_t count_type;
        std::vector<double> expected;
    } unequal_pads[] = {
        {1, {2, 7.0 / 3.0, 6, 5}},
        {2, {2, 3.5, 6, 7.5}},
    };
    for (const auto& c : unequal_pads) {
        PoolOptions o;
        o.average = true;
        o.kernel_w = 3;
        o.stride_w = 2;
        o.pads = {0, 0, 0, 1};
        o.count_type = c.count_type;
        const HostTensor y = run_region([o](ModelBuilder& b) { b.pool("r", "x4", o); }, {1, 1, 2, 4}, rows);
        ASSERT_EQ(y.dims, (std::vector<int>{1, 1, 2, 2}));
        expect_close(y.values, c.expected);
    }
}

TEST(Pooling, MaxIgnoresPaddingAndGlobalPools) {
    std::vector<float> x(2 * 3 * 3);
    // Every input is negative, so a padded zero that took part in the max would win and show up in
    // the result.
    for (size_t i = 0; i < x.size(); ++i) x[i] = -10.0f - static_cast<float>(i);
    PoolOptions o;
    o.kernel_h = o.kernel_w = 2;
    o.stride_h = o.stride_w = 2;
    o.pads = {1, 1, 0, 0};
    const HostTensor max = run_region([o](ModelBuilder& b) { b.pool("r", "x4", o); }, {1, 2, 3, 3}, x);
    // With one pad before each axis, the four windows of channel 0 have maxima at (0, 0) = -10,
    // (0, 1) = -11, (1, 0) = -13 and (1, 1) = -14. Channel 1 is the same, shifted by -9.
    EXPECT_EQ(max.values, (std::vector<float>{-10, -11, -13, -14, -19, -20, -22, -23}));
    const HostTensor avg = run_region([](ModelBuilder& b) { b.global_pool("r", "x4", true); }, {1, 2, 3, 3}, x);
    EXPECT_EQ(avg.dims, (std::vector<int>{1, 2, 1, 1}));
    // Channel 0 holds -10 to -18, whose mean is -14; channel 1 holds -19 to -27, whose mean is
    // -23.
    expect_close(avg.values, {-14, -23});
    const HostTensor gmax = run_region([](ModelBuilder& b) { b.global_pool("r", "x4", false); }, {1, 2, 3, 3}, x);
    expect_close(gmax.values, {-10, -19});
}

// A plane of several spans pooled in parts, at 1 and 4 threads alike.
TEST(Pooling, GlobalPoolsOfLargePlanes) {
    const int h = 97, w = 101, c = 70;  // 9797 pixels: three spans; channels in two blocks
    std::vector<float> x(static_cast<size_t>(c) * h * w);
    // The i % 7 term makes the values jump, so both the sum and the max depend on pixels spread
    // across the plane.
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.001f * static_cast<float>(i)) * 3.0f + static_cast<float>(i % 7);
    for (const bool average : {true, false}) {
        std::vector<double> want(c);
        for (int k = 0; k < c; ++k) {
            const float* plane = x.data() + static_cast<size_t>(k) * h * w;
            double v = average ? 0.0 : -1e30;
            for (int p = 0; p < h * w; ++p) v = average ? v + plane[p] : std::max(v, double{plane[p]});
            want[k] = average ? v / (h * w) : v;
        }
        const auto pool = [average](ModelBuilder& b) { b.global_pool("r", "x4", average); };
        const HostTensor one = run_region(pool, {1, c, h, w}, x, 1);
        const HostTensor four = run_region(pool, {1, c, h, w}, x, 4);
        expect_close(one.values, want);
        // The 4-thread result must equal the 1-thread result bit for bit, not just to within a
        // tolerance.
        EXPECT_EQ(one.values, four.values);
    }
}

TEST(Deconvolution, TwoByTwoStrideTwoWithRelu) {
    ConvOptions o;
    o.out_channels = 2;
    o.in_channels = 3;
    o.kernel_h = o.kernel_w = 2;
    o.stride_h = o.stride_w = 2;
    o.pads = {0, 0, 0, 0};
    o.relu = true;
    o.weight = ramp(3 * 2 * 2 * 2, -0.6f, 0.23f);  // [in][out][ky][kx]
    o.bias = {0.1f, -0.2f};
    const std::vector<float> x = ramp(3 * 2 * 3, -1.0f, 0.41f);
    const HostTensor y = run_region([o](ModelBuilder& b) { b.conv("r", op_type::kDeconvolution, "x4", o); }, {1, 3, 2, 3}, x);
    // With kernel 2 and stride 2, each extent doubles: (2 - 1) * 2 + 2 = 4 and (3 - 1) * 2 + 2 =
    // 6.
    ASSERT_EQ(y.dims, (std::vector<int>{1, 2, 4, 6}));
    std::vector<double> want(48);
    for (int oc = 0; oc < 2; ++oc)
        for (int yy = 0; yy < 4; ++yy)
            for (int xx = 0; xx < 6; ++xx) {
                double s = o.bias[oc];
                // The windows do not overlap, so each output (yy, xx) receives exactly one input
                // pixel, (yy / 2, xx / 2), times kernel tap (yy % 2, xx % 2) for each input
                // channel.
                for (int ic = 0; ic < 3; ++ic) s += double{x[(ic * 2 + yy / 2) * 3 + xx / 2]} * o.weight[((ic * 2 + oc) * 2 + yy % 2) * 2 + xx % 2];
                want[(oc * 4 + yy) * 6 + xx] = std::max(s, 0.0);
            }
    expect_close(y.values, want, 1e-5);
}

TEST(Concat, ChannelsInNhwcAndAxisZeroPlain) {
    const std::vector<float> x = ramp(1 * 2 * 2 * 2);
    const HostTensor y = run_region(
        [](ModelBuilder& b) {
            b.unary("h", unary_op::kHardSwish, "x4");
            // x4 appears twice, so channels 0-1 are x, 2-3 are its hard-swish, and 4-5 are x
            // again.
            b.concat("r", {"x4", "h", "x4"}, 1);
        },
        {1, 2, 2, 2}, x);
    ASSERT_EQ(y.dims, (std::vector<int>{1, 6, 2, 2}));
    for (int c = 0; c < 6; ++c)
        for (int i = 0; i < 4; ++i) {
            // c % 2 picks the source channel and c / 2 picks which of the three parts it lies in.
            const float v = x[(c % 2) * 4 + i];
            const double want = c / 2 == 1 ? v * std::min(std::max(v + 3.0, 0.0), 6.0) / 6 : v;
            EXPECT_NEAR(y.values[c * 4 + i], want, 1e-6);
        }
}

// MNN reports an NC4HW4 tensor's extents in N,H,W,C order to a Shape op whose own layout is NHWC.
TEST(Shape, NhwcDefaultOnNc4hw4InputReportsNhwcOrder) {
    ModelBuilder b;
    b.input("x", {1, 3, 4, 5});
    b.convert("x4", "x", kNchw, kNc4hw4);
    b.add_op(op_type::kShape, "y", {b.tensor("x4")}, {b.tensor("y")}, fb::OpParameter::NONE, 0, kNhwc);
    b.shape("plain", "x4");
    b.output("y");
    b.output("plain");
    const RunResult r = run_model(b.finish(), {{"x", host({1, 3, 4, 5}, std::vector<float>(60))}});
    ASSERT_EQ(r.code, 0);
    // {1, 4, 5, 3} is N, H, W, C of the {1, 3, 4, 5} input; the plain shape op below keeps NCHW
    // order.
    EXPECT_EQ(r.outputs.at("y").ints, (std::vector<int32_t>{1, 4, 5, 3}));
    EXPECT_EQ(r.outputs.at("plain").ints, (std::vector<int32_t>{1, 3, 4, 5}));
}

} // namespace
} // namespace vorx::rt::testing
