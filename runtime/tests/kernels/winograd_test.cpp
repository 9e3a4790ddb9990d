// The Winograd F(4x4, 3x3) kernel on every instruction set this CPU runs: the 3x3 layers of the
// layer table and the tile edge cases against the double-precision reference, the same bits at
// 1 and 4 threads, and the layers it takes.
#include <omp.h>

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "conv_reference.hpp"
#include "winograd.hpp"

namespace vorx::rt::kernels::testing {
namespace {

// Sets only the channels, the 3x3 kernel and equal pads; stride, dilation and group keep
// ConvSpec's own values.
ConvSpec conv3x3(int32_t cin, int32_t cout, int32_t pad) {
    ConvSpec s;
    s.in_channels = cin;
    s.out_channels = cout;
    s.kernel_h = s.kernel_w = 3;
    s.pad_top = s.pad_left = s.pad_bottom = s.pad_right = pad;
    return s;
}

// The table's layers the kernel takes, and the shapes where its tiles and vectors are cut.
std::vector<ConvCase> winograd_cases() {
    // Starts from the shared layer table, keeping only specs that winograd_suits accepts, then
    // adds shapes chosen for their sizes.
    std::vector<ConvCase> cases;
    for (const ConvCase& c : conv_cases()) {
        if (winograd_suits(c.spec)) cases.push_back(c);
    }
    const PostOp relu{PostOp::Kind::Relu};
    // A 1x1 image with padding 1 gives a single output inside one partial tile.
    cases.push_back({"one_pixel", conv3x3(16, 8, 1), {}, 1, 1, 1});
    // The 5x7 output of each of the 2 images does not fill whole 4x4 tiles, and 40 output channels
    // are not a whole number of 16-float vectors.
    cases.push_back({"partial_tiles_and_vectors", conv3x3(24, 40, 1), {relu}, 2, 5, 7});
    // 20 input and 12 output channels are not whole multiples of an 8- or 16-float vector.
    cases.push_back({"channels_not_whole_vectors", conv3x3(20, 12, 1), {}, 1, 9, 10});
    // Without padding, 10x11 gives an 8x9 output; the chain is ReLU followed by 2x-1.
    cases.push_back({"no_padding", conv3x3(32, 16, 0), {relu, {PostOp::Kind::Linear, 2.0f, -1.0f}}, 1, 10, 11});
    {
        // Pads of 2 top, 1 bottom, 0 left and 2 right give 8+3-2 = 9 rows and 13+2-2 = 13 columns.
        ConvSpec s = conv3x3(16, 24, 0);
        s.pad_top = 2, s.pad_left = 0, s.pad_bottom = 1, s.pad_right = 2;
        cases.push_back({"asymmetric_pads", s, {}, 1, 8, 13});
    }
    // A 46x44 map with padding 1 keeps its size, giving 12 by 11 tiles per channel.
    cases.push_back({"many_blocks_96_24", conv3x3(96, 24, 1), {}, 1, 46, 44});
    return cases;
}

// Output extents are fixed to kernel 3, stride 1 and dilation 1. A prepare failure is recorded,
// but the run still goes ahead.
std::vector<float> run_winograd(SimdIsa isa, const ConvCase& c, const ConvData& d) {
    std::string error;
    auto layer = create_winograd_conv(c.spec, d.weight, d.bias, c.post_ops, isa, &error);
    if (!layer) {
        ADD_FAILURE() << c.name << ": " << error;
        return {};
    }
    EXPECT_TRUE(layer->prepare(c.n, c.h, c.w, &error)) << error;
    const int64_t oh = reference_extent(c.h, 3, 1, 1, c.spec.pad_top, c.spec.pad_bottom, false);
    const int64_t ow = reference_extent(c.w, 3, 1, 1, c.spec.pad_left, c.spec.pad_right, false);
    std::vector<float> dst(static_cast<size_t>(c.n * oh * ow * c.spec.out_channels), NAN);
    run_layer(*layer, c.n, c.h, c.w, d.src.data(), dst.data());
    return dst;
}

class WinogradCase : public ::testing::TestWithParam<ConvCase> {};

// Seed 23. Every ISA this CPU runs is checked against the double reference with the Winograd
// bound; the trace labels any ISA other than AVX-512 as avx2.
TEST_P(WinogradCase, MatchesReference) {
    const ConvCase& c = GetParam();
    const ConvData d = make_conv_data(c, 23);
    for (const SimdIsa isa : runnable_simd_isas()) {
        SCOPED_TRACE(isa == SimdIsa::Avx512 ? "avx512" : "avx2");
        EXPECT_LE(relative_error(run_winograd(isa, c, d), reference_conv(c, d)), winograd_tolerance(c));
    }
}

// Seed 29. memcmp demands identical bits, so spreading the work over threads must not change the
// order of any sum. The thread count is restored after all ISAs have run.
TEST_P(WinogradCase, SameBitsAtOneAndFourThreads) {
    const ConvCase& c = GetParam();
    const ConvData d = make_conv_data(c, 29);
    const int saved = omp_get_max_threads();
    for (const SimdIsa isa : runnable_simd_isas()) {
        omp_set_num_threads(1);
        const std::vector<float> one = run_winograd(isa, c, d);
        omp_set_num_threads(4);
        const std::vector<float> four = run_winograd(isa, c, d);
        ASSERT_EQ(one.size(), four.size());
        EXPECT_EQ(0, std::memcmp(one.data(), four.data(), one.size() * sizeof(float)));
    }
    omp_set_num_threads(saved);
}

INSTANTIATE_TEST_SUITE_P(Layers, WinogradCase, ::testing::ValuesIn(winograd_cases()),
                         [](const auto& info) { return info.param.name; });

// A caller that gives less scratch than asked for (here none) still gets the right result.
TEST(WinogradLayer, RunsWithoutTheScratchItAskedFor) {
    // A 13x9 image with padding 1 gives a 13x9 output of 24 channels, which is the size of dst
    // below.
    const ConvCase c{"no_scratch", conv3x3(32, 24, 1), {}, 1, 13, 9};
    const ConvData d = make_conv_data(c, 31);
    for (const SimdIsa isa : runnable_simd_isas()) {
        std::string error;
        auto layer = create_winograd_conv(c.spec, d.weight, d.bias, c.post_ops, isa, &error);
        ASSERT_NE(layer, nullptr) << error;
        ASSERT_TRUE(layer->prepare(c.n, c.h, c.w, &error));
        // The layer must ask for scratch, yet run is then handed an empty buffer.
        EXPECT_GT(layer->scratch_floats(c.n, c.h, c.w), 0u);
        std::vector<float> dst(size_t{13} * 9 * 24);
        layer->run(c.n, c.h, c.w, d.src.data(), dst.data(), {});
        EXPECT_LE(relative_error(dst, reference_conv(c, d)), winograd_tolerance(c));
    }
}

// Starting from a spec the kernel takes, each lambda changes one field on a copy and expects
// refusal. For 8 input channels, create_winograd_conv must also return null and fill in an error
// message.
TEST(WinogradLayer, TakesRegularThreeByThreeStrideOneLayers) {
    ConvSpec s = conv3x3(96, 24, 1);
    EXPECT_TRUE(winograd_suits(s));
    const auto refused = [&](auto change) {
        ConvSpec t = s;
        change(t);
        return !winograd_suits(t);
    };
    EXPECT_TRUE(refused([](ConvSpec& t) { t.stride_w = 2; }));
    EXPECT_TRUE(refused([](ConvSpec& t) { t.kernel_h = 5; }));
    EXPECT_TRUE(refused([](ConvSpec& t) { t.dilate_h = 2; }));
    EXPECT_TRUE(refused([](ConvSpec& t) { t.group = 2; }));
    EXPECT_TRUE(refused([](ConvSpec& t) { t.transposed = true; }));
    EXPECT_TRUE(refused([](ConvSpec& t) { t.pad_left = 3; }));
    EXPECT_TRUE(refused([](ConvSpec& t) { t.in_channels = 8; }));
    std::string error;
    EXPECT_EQ(create_winograd_conv(conv3x3(8, 8, 1), std::vector<float>(8 * 8 * 9), std::vector<float>(8), {},
                                   best_simd_isa(), &error),
              nullptr);
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace vorx::rt::kernels::testing
