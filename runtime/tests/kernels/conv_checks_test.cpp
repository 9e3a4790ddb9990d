// Output extents, and the layers and input shapes a convolution refuses.
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "conv.hpp"
#include "conv_direct.hpp"

namespace vorx::rt::kernels {
namespace {

// Describes one spatial axis. A case with want of 0 or below only requires a result that is not
// positive.
struct ExtentCase {
    int64_t in;
    int32_t kernel, stride, dilate, pad_begin, pad_end;
    bool transposed;
    int64_t want;
};

TEST(ConvOutputExtent, FollowsTheLayerGeometry) {
    // For example, (736 + 2 - 3) / 2 + 1 = 368 and (7 - 3) / 2 + 1 = 3. Transposed extents are (in
    // - 1) * stride + span - pads, e.g. 183 * 2 + 2 = 368 and 0 + 1 - 2 = -1. Dilation 3 gives a
    // span of (3 - 1) * 3 + 1 = 7.
    const ExtentCase cases[] = {
        {736, 3, 2, 1, 1, 1, false, 368},  // first conv
        {23, 5, 1, 1, 2, 2, false, 23},    // depthwise 5x5 keeps the size
        {46, 5, 2, 1, 2, 2, false, 23},
        {40, 3, 1, 1, 1, 1, false, 40},    // 1x3 with pads (0,1,0,1) on the width
        {7, 3, 2, 1, 0, 0, false, 3},      // floor division
        {2, 3, 1, 1, 0, 0, false, 0},      // too small for the kernel
        {1, 1, 1, 1, 0, 0, false, 1},
        {5, 3, 1, 3, 0, 0, false, 0},      // dilated span 7 > 5
        {9, 3, 1, 3, 0, 0, false, 3},
        {184, 2, 2, 1, 0, 0, true, 368},   // deconv 2x2 s2
        {7, 3, 2, 1, 1, 1, true, 13},
        {1, 1, 1, 1, 1, 1, true, -1},      // transposed cropped away entirely
        {10, 0, 1, 1, 0, 0, false, 0},     // malformed parameters
        {10, 1, 0, 1, 0, 0, false, 0},
        {10, 1, 1, 0, 0, 0, false, 0},
        {0, 1, 1, 1, 0, 0, false, 0},
    };
    for (const ExtentCase& c : cases) {
        const int64_t got = conv_output_extent(c.in, c.kernel, c.stride, c.dilate, c.pad_begin,
                                               c.pad_end, c.transposed);
        // Empty and malformed extents are only checked for sign, so either 0 or a negative result
        // passes.
        if (c.want > 0) {
            EXPECT_EQ(got, c.want) << "in " << c.in << " k " << c.kernel << " s " << c.stride;
        } else {
            EXPECT_LE(got, 0) << "in " << c.in << " k " << c.kernel << " s " << c.stride;
        }
    }
}

TEST(ConvOutputExtent, SaturatesInsteadOfOverflowing) {
    constexpr int32_t big = std::numeric_limits<int32_t>::max();
    // (in - 1) * stride exceeds the int64 range here, and the result must clamp to the int64
    // maximum.
    EXPECT_EQ(conv_output_extent(std::numeric_limits<int64_t>::max(), big, big, big, 0, 0, true),
              std::numeric_limits<int64_t>::max());
}

// Only the channel counts are set. The other fields keep their defaults, under which pointwise(4,
// 4) needs 16 weights and 4 biases.
ConvSpec pointwise(int32_t cin, int32_t cout) {
    ConvSpec s;
    s.in_channels = cin;
    s.out_channels = cout;
    return s;
}

TEST(ConvLayerCreate, RefusesMalformedLayers) {
    struct Case {
        const char* name;
        ConvSpec spec;
        size_t weights, bias;
        std::vector<PostOp> ops;
    };
    ConvSpec zero_channels = pointwise(0, 4);
    // 6 input channels cannot be split into 4 groups.
    ConvSpec bad_group = pointwise(6, 4);
    bad_group.group = 4;
    ConvSpec zero_group = pointwise(4, 4);
    zero_group.group = 0;
    ConvSpec zero_stride = pointwise(4, 4);
    zero_stride.stride_w = 0;
    ConvSpec zero_dilation = pointwise(4, 4);
    zero_dilation.dilate_h = 0;
    ConvSpec negative_pad = pointwise(4, 4);
    negative_pad.pad_right = -1;
    ConvSpec zero_kernel = pointwise(4, 4);
    zero_kernel.kernel_h = 0;
    // A transposed layer counts its weights as in * (out / group) * taps, which is 4 * 3 = 12. The
    // 24 used in the table is the non-transposed count, and the control below accepts 12.
    ConvSpec transposed = pointwise(4, 6);
    transposed.group = 2;
    transposed.transposed = true;
    const Case cases[] = {
        {"zero channels", zero_channels, 0, 4, {}},
        {"group not dividing", bad_group, 6, 4, {}},
        {"zero group", zero_group, 16, 4, {}},
        {"zero stride", zero_stride, 16, 4, {}},
        {"zero dilation", zero_dilation, 16, 4, {}},
        {"negative pad", negative_pad, 16, 4, {}},
        {"zero kernel", zero_kernel, 0, 4, {}},
        {"short weights", pointwise(4, 4), 15, 4, {}},
        {"long bias", pointwise(4, 4), 16, 5, {}},
        {"transposed counts weights per input", transposed, 24, 6, {}},
        {"unknown post-op", pointwise(4, 4), 16, 4, {PostOp{static_cast<PostOp::Kind>(42)}}},
    };
    for (const Case& c : cases) {
        std::string error;
        // Weights and bias are zero-filled to the given lengths, because only the counts and the
        // spec are under test.
        auto layer = ConvLayer::create(c.spec, std::vector<float>(c.weights),
                                       std::vector<float>(c.bias), c.ops, &error);
        EXPECT_EQ(layer, nullptr) << c.name;
        // Every refusal must also fill in the error text.
        EXPECT_FALSE(error.empty()) << c.name;
    }
    std::string error;
    EXPECT_NE(ConvLayer::create(transposed, std::vector<float>(12), std::vector<float>(6), {},
                                &error),
              nullptr)
        << error;
}

TEST(ConvLayerPrepare, RefusesShapesItCannotRun) {
    ConvSpec s = pointwise(4, 4);
    s.kernel_h = s.kernel_w = 3;
    std::string error;
    // 4 * 4 * 9 = 144 weights.
    auto layer = ConvLayer::create(s, std::vector<float>(144), std::vector<float>(4), {}, &error);
    ASSERT_NE(layer, nullptr) << error;
    // A 3x3 input is the smallest this unpadded 3x3 kernel accepts, and it gives a 1x1 output.
    EXPECT_TRUE(layer->prepare(1, 3, 3, &error)) << error;
    const int32_t big = std::numeric_limits<int32_t>::max();
    // The shapes are (n, h, w): a zero batch, zero height, negative width, a height of 2 and a
    // width of 2 below the kernel, and every side at the int32 maximum.
    const int32_t shapes[][3] = {{0, 5, 5}, {1, 0, 5}, {1, 5, -1}, {1, 2, 5}, {1, 5, 2},
                                 {big, big, big}};
    for (const auto& shape : shapes) {
        error.clear();
        EXPECT_FALSE(layer->prepare(shape[0], shape[1], shape[2], &error))
            << shape[0] << "x" << shape[1] << "x" << shape[2];
        EXPECT_FALSE(error.empty());
    }
}

TEST(ConvLayerCreate, FlushesSubnormalParameters) {
    // A 1x1 layer with one subnormal weight and a subnormal bias: the output must carry neither.
    const float tiny = std::numeric_limits<float>::denorm_min() * 64;
    ConvSpec s = pointwise(1, 1);
    std::string error;
    auto layer = create_direct_conv(s, {tiny}, {tiny}, {}, &error);
    ASSERT_NE(layer, nullptr) << error;
    ASSERT_TRUE(layer->prepare(1, 1, 1, &error)) << error;
    const float src = 1.0f;
    float dst = -1.0f;
    layer->run(1, 1, 1, &src, &dst, {});
    // Unflushed parameters would give 1 * tiny + tiny, which is 2 * tiny and not zero. The test
    // expects exactly 0.
    EXPECT_EQ(dst, 0.0f);
}

} // namespace
} // namespace vorx::rt::kernels
