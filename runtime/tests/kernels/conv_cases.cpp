// The table of layers the convolution kernels are tested on: every class of layer in the
// detection and recognition networks (channel counts as in the networks, smaller maps), plus
// groups, dilation, asymmetric padding, batches and transposed layers with overlapping taps.
#include "conv_reference.hpp"

namespace vorx::rt::kernels::testing {

namespace {

// Builds a square kernel with equal stride on both axes and equal padding on all four sides.
// Group, dilation and transposed keep ConvSpec's defaults.
ConvSpec conv(int32_t cin, int32_t cout, int32_t k, int32_t stride, int32_t pad) {
    ConvSpec s;
    s.in_channels = cin;
    s.out_channels = cout;
    s.kernel_h = s.kernel_w = k;
    s.stride_h = s.stride_w = stride;
    s.pad_top = s.pad_left = s.pad_bottom = s.pad_right = pad;
    return s;
}

// Group equals the channel count. Padding k/2 keeps the size at stride 1 for odd k; for example, k
// = 5 gets pad 2. The strides are set afterwards so that height and width can differ.
ConvSpec depthwise(int32_t c, int32_t k, int32_t stride_h, int32_t stride_w) {
    ConvSpec s = conv(c, c, k, 1, k / 2);
    s.group = c;
    s.stride_h = stride_h;
    s.stride_w = stride_w;
    return s;
}

// A transposed layer with zero padding. With k = 2 and stride 2 its taps never overlap and it
// doubles each side.
ConvSpec deconv(int32_t cin, int32_t cout, int32_t k, int32_t stride) {
    ConvSpec s = conv(cin, cout, k, stride, 0);
    s.transposed = true;
    return s;
}

const PostOp kRelu{PostOp::Kind::Relu};
const PostOp kHardSwish{PostOp::Kind::HardSwish};
const PostOp kSigmoid{PostOp::Kind::Sigmoid};
const PostOp kSwish{PostOp::Kind::Swish};

// Linear is alpha * x + beta, which the hard sigmoid below depends on. Clip stores its low and
// high bounds in the same two fields.
PostOp linear(float alpha, float beta) { return {PostOp::Kind::Linear, alpha, beta}; }
PostOp clip(float lo, float hi) { return {PostOp::Kind::Clip, lo, hi}; }

// hardswish between the scalar affines the networks put around it
const std::vector<PostOp> kHsw{kHardSwish, linear(1.25f, -0.125f)};
// hardswish with the affine the networks put before it too: oneDNN's jit kernels would compute
// the second affine with the first one's parameters unless the first is folded into the layer
const std::vector<PostOp> kAffineHswAffine{linear(0.75f, 0.5f), kHardSwish, linear(1.25f, -0.125f)};
// hard sigmoid as the networks write it
const std::vector<PostOp> kHardSigmoid{linear(1.0f / 6.0f, 0.5f), clip(0.0f, 1.0f)};

} // namespace

// Returns a fresh table on each call. Each name becomes a gtest parameter name, so names must be
// unique and use only letters, digits and underscores.
std::vector<ConvCase> conv_cases() {
    std::vector<ConvCase> cases;
    auto add = [&](std::string name, ConvSpec spec, std::vector<PostOp> ops, int32_t n,
                   int32_t h, int32_t w) {
        cases.push_back({std::move(name), spec, std::move(ops), n, h, w});
    };

    // Odd sizes test the floor in the stride-2 extent: height (37 + 2 - 3) / 2 + 1 = 19 and width
    // (34 + 2 - 3) / 2 + 1 = 17.
    add("first_conv_3x3_s2_cin3", conv(3, 16, 3, 2, 1), {}, 1, 37, 34);
    add("first_conv_3x3_s2_cin3_batch6", conv(3, 16, 3, 2, 1), {}, 6, 12, 20);
    add("pointwise_16_32_hsw", conv(16, 32, 1, 1, 0), kHsw, 1, 23, 17);
    add("pointwise_192_384_hsw", conv(192, 384, 1, 1, 0), kHsw, 1, 6, 7);
    add("pointwise_360_96", conv(360, 96, 1, 1, 0), {}, 1, 5, 5);
    add("pointwise_96_18", conv(96, 18, 1, 1, 0), {}, 1, 9, 8);
    add("pointwise_12_96", conv(12, 96, 1, 1, 0), {}, 1, 10, 10);
    add("pointwise_240_480_hsw_batch6", conv(240, 480, 1, 1, 0), kHsw, 6, 3, 8);
    // Squeeze-excitation layers run on a 1x1 map, so the spatial loops have a single position.
    add("se_reduce_on_1x1_map_relu", conv(192, 48, 1, 1, 0), {kRelu}, 1, 1, 1);
    add("se_expand_on_1x1_map_hsig", conv(48, 192, 1, 1, 0), kHardSigmoid, 1, 1, 1);
    add("se_tiny_on_1x1_map", conv(24, 6, 1, 1, 0), {kRelu}, 1, 1, 1);
    add("se_batch6_on_1x1_map", conv(240, 60, 1, 1, 0), {kRelu}, 6, 1, 1);
    add("depthwise_3x3_s1_hsw", depthwise(48, 3, 1, 1), kHsw, 1, 20, 19);
    add("depthwise_3x3_s2", depthwise(32, 3, 2, 2), {}, 1, 21, 20);
    // Unequal strides of 2 and 1 check that the height and width strides are not swapped.
    add("depthwise_3x3_s21_hsw", depthwise(64, 3, 2, 1), kHsw, 2, 12, 40);
    add("depthwise_3x3_s12_hsw", depthwise(128, 3, 1, 2), kHsw, 2, 6, 40);
    add("depthwise_5x5_s1_hsw", depthwise(192, 5, 1, 1), kHsw, 1, 11, 12);
    add("depthwise_5x5_s2", depthwise(192, 5, 2, 2), {}, 1, 12, 11);
    add("depthwise_5x5_s21_hsw", depthwise(240, 5, 2, 1), kHsw, 2, 6, 20);
    add("depthwise_5x5_s12", depthwise(24, 5, 1, 2), {}, 1, 7, 9);
    {
        // A 1x3 kernel with padding only on the width keeps a 1x40 map at 1x40.
        ConvSpec s = conv(480, 60, 1, 1, 0);
        s.kernel_w = 3;
        s.pad_left = s.pad_right = 1;
        add("conv_1x3_pads_0101_swish", s, {kSwish}, 6, 1, 40);
    }
    add("conv_3x3_96_24", conv(96, 24, 3, 1, 1), {}, 1, 23, 23);
    add("conv_3x3_96_24_relu_batch2", conv(96, 24, 3, 1, 1), {kRelu}, 2, 14, 13);
    {
        ConvSpec s = conv(32, 64, 3, 1, 1);
        s.group = 4;
        add("grouped_3x3_g4_relu", s, {kRelu}, 1, 9, 10);
    }
    {
        // Dilation 2 widens the 3-tap kernel to a span of 5. Pad 2 then keeps the map at 15x14.
        ConvSpec s = conv(16, 24, 3, 1, 2);
        s.dilate_h = s.dilate_w = 2;
        add("dilated_3x3_d2", s, {}, 1, 15, 14);
    }
    {
        // Height is 13 + 1 + 0 - 5 + 1 = 10, with a dilated span of 5. Width is (16 + 2 + 1 - 4) /
        // 2 + 1 = 8, with a span of 4 at stride 2.
        ConvSpec s = conv(8, 12, 3, 1, 0);
        s.kernel_w = 2;
        s.stride_w = 2;
        s.dilate_h = 2;
        s.dilate_w = 3;
        s.pad_top = 1, s.pad_left = 2, s.pad_bottom = 0, s.pad_right = 1;
        add("dilated_asymmetric_3x2_d23_s12", s, {}, 1, 13, 16);
    }
    {
        // Height is (11 + 0 + 2 - 3) / 2 + 1 = 6 and width is (10 + 1 + 1 - 3) / 2 + 1 = 5.
        ConvSpec s = conv(8, 12, 3, 2, 0);
        s.pad_top = 0, s.pad_left = 1, s.pad_bottom = 2, s.pad_right = 1;
        add("asymmetric_pads_3x3_s2", s, {}, 1, 11, 10);
    }
    // The output is 5x7 from a 2x3 input, so most taps read padding.
    add("padding_wider_than_input", conv(4, 6, 3, 1, 3), {kRelu}, 1, 2, 3);
    // Stride 3 with a 1-tap kernel skips input pixels: the output is (10 - 1) / 3 + 1 = 4 by (11 -
    // 1) / 3 + 1 = 4.
    add("stride_wider_than_kernel", conv(8, 8, 1, 3, 0), {}, 1, 10, 11);
    add("deconv_2x2_s2_relu", deconv(24, 24, 2, 2), {kRelu}, 1, 13, 11);
    add("deconv_2x2_s2_sigmoid", deconv(24, 1, 2, 2), {kSigmoid}, 1, 16, 16);
    add("deconv_2x2_s2_hsw_batch2", deconv(16, 8, 2, 2), kHsw, 2, 5, 7);
    {
        // A 3-tap kernel at stride 2 makes neighbouring inputs write overlapping outputs. With pad
        // 1 the output is 6 * 2 + 3 - 2 = 13 by 5 * 2 + 3 - 2 = 11.
        ConvSpec s = deconv(8, 12, 3, 2);
        s.group = 2;
        s.pad_top = s.pad_left = s.pad_bottom = s.pad_right = 1;
        add("deconv_3x3_s2_overlapping_grouped", s, {linear(0.5f, 0.25f)}, 1, 7, 6);
    }
    {
        // Stride plus end pad no wider than the kernel's reach: the last outputs' first taps
        // fall one row and one column past the input.
        ConvSpec s = deconv(8, 6, 3, 1);
        // At stride 1 with pad 1 the 5x6 input gives a 5x6 output.
        s.pad_top = s.pad_left = s.pad_bottom = s.pad_right = 1;
        add("deconv_3x3_s1_taps_past_the_input_batch2", s, {}, 2, 5, 6);
    }
    {
        // Height is 4 * 3 + 3 - 1 = 14, using a dilated span of 3. Width is 5 * 2 + 3 - 2 = 11.
        ConvSpec s = deconv(6, 4, 2, 3);
        s.kernel_w = 3;
        s.stride_w = 2;
        s.dilate_h = 2;
        s.pad_top = 1, s.pad_left = 0, s.pad_bottom = 0, s.pad_right = 2;
        add("deconv_dilated_asymmetric", s, {}, 1, 5, 6);
    }
    // With 240 batch rows of a 1x1 map, each layer is a 240-row matrix product. 6625 matches the
    // recognition class count.
    add("matmul_rows240_120_360", conv(120, 360, 1, 1, 0), {}, 240, 1, 1);
    add("matmul_rows240_120_6625", conv(120, 6625, 1, 1, 0), {}, 240, 1, 1);
    add("matmul_rows240_240_120_chain", conv(240, 120, 1, 1, 0),
        {linear(0.5f, 0.1f), kRelu, clip(-0.2f, 1.5f)}, 240, 1, 1);
    // The same three-op chain is run on pointwise, 1x1-map, 3x3 and depthwise layers.
    add("pointwise_affine_hsw_affine", conv(16, 32, 1, 1, 0), kAffineHswAffine, 1, 9, 8);
    add("on_1x1_map_affine_hsw_affine", conv(96, 24, 1, 1, 0), kAffineHswAffine, 4, 1, 1);
    add("conv_3x3_affine_hsw_affine", conv(16, 16, 3, 1, 1), kAffineHswAffine, 1, 7, 6);
    add("depthwise_3x3_affine_hsw_affine", depthwise(48, 3, 1, 1), kAffineHswAffine, 1, 10, 9);
    // Clips of two ranges cannot both run inside oneDNN: the second runs in the own epilogue.
    add("two_clip_ranges_on_1x1_map", conv(32, 16, 1, 1, 0), {clip(-1.0f, 6.0f), kHardSwish, clip(0.0f, 0.5f)}, 4, 1, 1);
    // A 3x3 spatial variant of the two-clip chain above.
    add("two_clip_ranges_3x3", conv(16, 16, 3, 1, 1), {clip(-1.0f, 6.0f), kHardSwish, clip(0.0f, 0.5f)}, 1, 6, 7);
    // Every post-op kind appears at least once in a single chain.
    add("every_post_op_chained", conv(16, 16, 3, 1, 1),
        {linear(1.5f, -0.25f), kHardSwish, kSwish, clip(-0.1f, 0.8f), kRelu, kSigmoid}, 1, 7, 6);
    // This clip has a low bound above its high bound.
    add("inverted_clip_in_own_epilogue", conv(8, 8, 3, 1, 1),
        {kRelu, clip(0.3f, -0.3f), linear(2.0f, 1.0f)}, 1, 5, 5);
    {
        std::vector<PostOp> chain;
        // Six affine and swish pairs make a 12-op chain.
        for (int i = 0; i < 6; ++i) {
            chain.push_back(linear(0.9f, 0.05f));
            chain.push_back(kSwish);
        }
        add("post_op_chain_longer_than_fused", conv(8, 8, 3, 1, 1), chain, 1, 6, 5);
    }
    return cases;
}

} // namespace vorx::rt::kernels::testing
