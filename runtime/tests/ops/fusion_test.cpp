// Element-wise groups computed in one step: the squeeze-and-excitation scaling with its residual
// add, the add of an upsampled map and the channel concatenation of upsampled maps give the same
// bits as the separate ops (kept separate by making every intermediate a session output), at 1
// and at 4 threads.
#include <gtest/gtest.h>

#include <cmath>

#include "support/model_builder.hpp"
#include "support/run_model.hpp"

namespace vorx::rt::testing {
namespace {

constexpr int kC = 24, kH = 10, kW = 14;

std::vector<float> input() {
    std::vector<float> x(static_cast<size_t>(kC) * kH * kW);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.37f * static_cast<float>(i)) * 2.0f;
    return x;
}

// y = (x + x * s) + up2(avgpool2(x)), in NHWC, with s a per-channel constant; with
// `separate`, every intermediate is a session output too.
std::vector<uint8_t> model(bool separate, int32_t last_op = binary_op::kAdd) {
    ModelBuilder b;
    b.input("x", {1, kC, kH, kW});
    b.convert("x4", "x", kNchw, kNc4hw4);
    std::vector<float> s(kC);
    for (int c = 0; c < kC; ++c) s[static_cast<size_t>(c)] = 0.25f + 0.03f * static_cast<float>(c);
    b.constant("s", {1, kC, 1, 1}, s);
    b.binary("m", binary_op::kMul, "x4", "s");
    b.binary("a", binary_op::kAdd, "x4", "m");
    PoolOptions o;
    o.average = true;
    o.kernel_h = o.kernel_w = o.stride_h = o.stride_w = 2;
    b.pool("w", "x4", o);
    b.constant("scales", {4}, {1, 1, 2, 2});
    b.interp("u", "w", "scales");
    b.binary("r", last_op, "a", "u");
    b.convert("y", "r", kNc4hw4, kNchw);
    b.output("y");
    if (separate) {
        for (const char* t : {"m", "a", "u"}) {
            b.convert(std::string(t) + "_out", t, kNc4hw4, kNchw);
            b.output(std::string(t) + "_out");
        }
    }
    return b.finish();
}

std::vector<float> run_y(const std::vector<uint8_t>& file, int threads) {
    const RunResult r = run_model(file, {{"x", host({1, kC, kH, kW}, input())}}, threads);
    EXPECT_EQ(r.code, 0);
    return r.code == 0 ? r.outputs.at("y").values : std::vector<float>{};
}

TEST(ElementwiseGroups, ScaleResidualAndUpsampledAddMatchTheSeparateOps) {
    for (const int32_t last : {binary_op::kAdd, binary_op::kMaximum}) {
        const std::vector<float> separate = run_y(model(true, last), 1);
        ASSERT_EQ(separate.size(), input().size());
        for (const int threads : {1, 4}) {
            EXPECT_EQ(run_y(model(false, last), threads), separate) << threads << " threads";
        }
    }
    // The value itself, from the definition.
    const std::vector<float> x = input();
    const std::vector<float> y = run_y(model(false), 1);
    for (int c = 0; c < kC; ++c) {
        const double s = 0.25 + 0.03 * c;
        for (int i = 0; i < kH; ++i) {
            for (int j = 0; j < kW; ++j) {
                const auto at = [&](int yy, int xx) { return double{x[static_cast<size_t>((c * kH + yy) * kW + xx)]}; };
                const int y0 = i / 2 * 2, x0 = j / 2 * 2;
                const double pooled = (at(y0, x0) + at(y0, x0 + 1) + at(y0 + 1, x0) + at(y0 + 1, x0 + 1)) / 4;
                const double want = at(i, j) + at(i, j) * s + pooled;
                EXPECT_NEAR(y[static_cast<size_t>((c * kH + i) * kW + j)], want, 1e-5) << c << " " << i << " " << j;
            }
        }
    }
}

// y = concat(up2(avgpool2(x)), up4(maxpool4(x)), x) along the channels, in NHWC.
std::vector<uint8_t> concat_model(bool separate) {
    ModelBuilder b;
    b.input("x", {1, kC, 8, 12});
    b.convert("x4", "x", kNchw, kNc4hw4);
    PoolOptions o;
    o.average = true;
    o.kernel_h = o.kernel_w = o.stride_h = o.stride_w = 2;
    b.pool("p2", "x4", o);
    o.average = false;
    o.kernel_h = o.kernel_w = o.stride_h = o.stride_w = 4;
    b.pool("p4", "x4", o);
    b.constant("s2", {4}, {1, 1, 2, 2});
    b.constant("s4", {4}, {1, 1, 4, 4});
    b.interp("u2", "p2", "s2");
    b.interp("u4", "p4", "s4");
    b.concat("r", {"u2", "u4", "x4"}, 1);
    b.convert("y", "r", kNc4hw4, kNchw);
    b.output("y");
    if (separate) {
        for (const char* t : {"u2", "u4"}) {
            b.convert(std::string(t) + "_out", t, kNc4hw4, kNchw);
            b.output(std::string(t) + "_out");
        }
    }
    return b.finish();
}

TEST(ElementwiseGroups, ConcatenationOfUpsampledMapsMatchesTheSeparateOps) {
    std::vector<float> x(static_cast<size_t>(kC) * 8 * 12);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::cos(0.11f * static_cast<float>(i));
    const auto run = [&](bool separate, int threads) {
        const RunResult r = run_model(concat_model(separate), {{"x", host({1, kC, 8, 12}, x)}}, threads);
        EXPECT_EQ(r.code, 0);
        return r.code == 0 ? r.outputs.at("y") : HostTensor{};
    };
    const HostTensor want = run(true, 1);
    ASSERT_EQ(want.dims, (std::vector<int>{1, 3 * kC, 8, 12}));
    for (const int threads : {1, 4}) EXPECT_EQ(run(false, threads).values, want.values) << threads << " threads";
    // The third part is x itself, and the first is constant over each 2x2 block.
    for (int c = 0; c < kC; ++c) {
        EXPECT_EQ(want.values[static_cast<size_t>(((2 * kC + c) * 8 + 5) * 12 + 7)], x[static_cast<size_t>((c * 8 + 5) * 12 + 7)]);
        EXPECT_EQ(want.values[static_cast<size_t>((c * 8 + 4) * 12 + 6)], want.values[static_cast<size_t>((c * 8 + 5) * 12 + 7)]);
    }
}

} // namespace
} // namespace vorx::rt::testing
