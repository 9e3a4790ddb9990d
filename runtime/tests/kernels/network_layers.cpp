// Layer lists of the detection (64 layers) and recognition (47 layers) networks.
#include "network_layers.hpp"

namespace vorx::rt::kernels::testing {

namespace {

// Post-op constants shared by the layer lists below; each vector is a chain applied in list order.
const PostOp kRelu{PostOp::Kind::Relu};
const PostOp kSigmoid{PostOp::Kind::Sigmoid};
const PostOp kSwish{PostOp::Kind::Swish};
// hardswish between the two scalar affines of the networks
const std::vector<PostOp> kHsw{{PostOp::Kind::Linear, 0.9f, 0.2f},
                               {PostOp::Kind::HardSwish},
                               {PostOp::Kind::Linear, 1.1f, -0.05f}};
// Hard sigmoid computed as 0.2x+0.5 and clipped to [0, 1]. For example, x = 1 gives 0.7, and x = 3
// gives 1.1, which clips to 1.
const std::vector<PostOp> kHardSigmoid{{PostOp::Kind::Linear, 0.2f, 0.5f},
                                       {PostOp::Kind::Clip, 0.0f, 1.0f}};

// Pads each side by kernel/2. This keeps the size for odd kernels at stride 1 and halves it,
// rounding up, for a 3x3 at stride 2 (736 becomes 368). A 1x3 kernel gets 0 rows and 1 column of
// padding. Group, dilation and transposition keep ConvSpec's own values.
ConvSpec conv(int32_t cin, int32_t cout, int32_t kh, int32_t kw, int32_t sh, int32_t sw) {
    ConvSpec s;
    s.in_channels = cin;
    s.out_channels = cout;
    s.kernel_h = kh;
    s.kernel_w = kw;
    s.stride_h = sh;
    s.stride_w = sw;
    s.pad_top = s.pad_bottom = kh / 2;
    s.pad_left = s.pad_right = kw / 2;
    return s;
}

// Uses one group per channel, so each output channel sees only its own input channel. The kernel
// and padding are square, with padding k/2.
ConvSpec depthwise(int32_t c, int32_t k, int32_t sh, int32_t sw) {
    ConvSpec s = conv(c, c, k, k, sh, sw);
    s.group = c;
    return s;
}

// Collects NetworkLayer entries through chained calls; batch_ is the n given to every layer that
// does not pass its own.
class Builder {
public:
    explicit Builder(int32_t batch) : batch_(batch) {}

    Builder& add(const char* cls, ConvSpec spec, std::vector<PostOp> ops, int32_t h, int32_t w,
                 int32_t repeat = 1, int32_t n = 0) {
        // An n above zero overrides the builder's batch for this layer only. The braced entry
        // follows NetworkLayer's field order: class, spec, ops, n, h, w, repeat.
        layers_.push_back({cls, spec, std::move(ops), n > 0 ? n : batch_, h, w, repeat});
        return *this;
    }
    Builder& pointwise(int32_t cin, int32_t cout, int32_t h, int32_t w,
                       const std::vector<PostOp>& ops, int32_t repeat = 1) {
        return add("pointwise", conv(cin, cout, 1, 1, 1, 1), ops, h, w, repeat);
    }
    // A squeeze-and-excitation pair on the pooled 1x1 map.
    Builder& se(int32_t c, int32_t reduced, int32_t repeat = 1) {
        // The first layer of the pair reduces c to `reduced` channels with a ReLU, and the second
        // restores c through a hard sigmoid. Both run on a 1x1 map and share `repeat`.
        add("1x1 map", conv(c, reduced, 1, 1, 1, 1), {kRelu}, 1, 1, repeat);
        return add("1x1 map", conv(reduced, c, 1, 1, 1, 1), kHardSigmoid, 1, 1, repeat);
    }
    Builder& dw(int32_t c, int32_t k, int32_t sh, int32_t sw, int32_t h, int32_t w,
                const std::vector<PostOp>& ops, int32_t repeat = 1) {
        // Any kernel size other than 3 is labelled as 5x5.
        return add(k == 3 ? "depthwise 3x3" : "depthwise 5x5", depthwise(c, k, sh, sw), ops, h,
                   w, repeat);
    }
    // Moves the list out, so the builder holds nothing useful after this call.
    std::vector<NetworkLayer> done() { return std::move(layers_); }

private:
    int32_t batch_;
    std::vector<NetworkLayer> layers_;
};

} // namespace

std::vector<NetworkLayer> detection_layers() {
    // A 2x2 stride-2 transposed convolution with no padding doubles the map: by reference_extent,
    // 184 gives 368 and 368 gives 736.
    ConvSpec deconv = conv(24, 24, 2, 2, 2, 2);
    deconv.pad_top = deconv.pad_left = deconv.pad_bottom = deconv.pad_right = 0;
    deconv.transposed = true;
    // Same geometry with a single output channel; it is used as the last layer, with a sigmoid.
    ConvSpec deconv_out = deconv;
    deconv_out.out_channels = 1;
    // Batch 1. The stride-2 first conv turns 736 into 368 for the layers that follow; each h and w
    // given is that layer's input size.
    Builder b(1);
    b.add("first conv", conv(3, 16, 3, 3, 2, 2), {}, 736, 736)
        .pointwise(16, 32, 368, 368, kHsw)
        .pointwise(32, 48, 184, 184, kHsw)
        .pointwise(48, 48, 184, 184, kHsw)
        .pointwise(48, 96, 92, 92, kHsw)
        .pointwise(96, 96, 92, 92, kHsw)
        .pointwise(96, 192, 46, 46, kHsw)
        .pointwise(192, 192, 46, 46, kHsw, 4)
        .pointwise(192, 384, 23, 23, kHsw)
        .pointwise(384, 384, 23, 23, kHsw, 3)
        .pointwise(384, 360, 23, 23, {})
        .pointwise(360, 96, 23, 23, {})
        .pointwise(192, 42, 46, 46, {})
        .pointwise(42, 96, 46, 46, {})
        .pointwise(96, 18, 92, 92, {})
        .pointwise(18, 96, 92, 92, {})
        .pointwise(48, 12, 184, 184, {})
        .pointwise(12, 96, 184, 184, {})
        .se(192, 48)
        .se(384, 96)
        .se(96, 24, 4)
        .se(24, 6, 4)
        .dw(16, 3, 1, 1, 368, 368, kHsw)
        .dw(48, 3, 1, 1, 184, 184, kHsw)
        .dw(96, 3, 1, 1, 92, 92, kHsw)
        .dw(32, 3, 2, 2, 368, 368, {})
        .dw(48, 3, 2, 2, 184, 184, {})
        .dw(96, 3, 2, 2, 92, 92, {})
        .dw(192, 5, 1, 1, 46, 46, kHsw, 4)
        .dw(384, 5, 1, 1, 23, 23, kHsw, 3)
        .dw(192, 5, 2, 2, 46, 46, {})
        .add("conv 3x3", conv(96, 24, 3, 3, 1, 1), {}, 23, 23)
        .add("conv 3x3", conv(96, 24, 3, 3, 1, 1), {}, 46, 46)
        .add("conv 3x3", conv(96, 24, 3, 3, 1, 1), {}, 92, 92)
        .add("conv 3x3", conv(96, 24, 3, 3, 1, 1), {}, 184, 184)
        .add("conv 3x3", conv(96, 24, 3, 3, 1, 1), {kRelu}, 184, 184)
        .add("deconv", deconv, {kRelu}, 184, 184)
        .add("deconv", deconv_out, {kSigmoid}, 368, 368);
    return b.done();
}

std::vector<NetworkLayer> recognition_layers() {
    // Batch 6 for the image layers. The "rows" entries instead pass n = 240 and a 1x1 map, so each
    // 1x1 layer runs on 240 batch entries. Depthwise entries with stride 2 in height only halve
    // the rows and keep the width (24x160 becomes 12x160). The 1x3 convs keep width 40 through
    // their one column of padding on each side.
    Builder b(6);
    b.add("first conv", conv(3, 16, 3, 3, 2, 2), {}, 48, 320)
        .pointwise(16, 32, 24, 160, kHsw)
        .pointwise(32, 64, 24, 160, kHsw)
        .pointwise(64, 64, 24, 160, kHsw)
        .pointwise(64, 128, 12, 160, kHsw)
        .pointwise(128, 128, 12, 160, kHsw)
        .pointwise(128, 240, 12, 80, kHsw)
        .pointwise(240, 240, 12, 80, kHsw, 4)
        .pointwise(240, 480, 6, 80, kHsw)
        .pointwise(480, 480, 6, 80, kHsw)
        .pointwise(480, 480, 3, 80, kHsw, 2)
        .se(240, 60)
        .se(480, 120)
        .pointwise(60, 120, 1, 40, {kSwish}, 2)
        .pointwise(120, 480, 1, 40, {kSwish})
        .add("conv 1x3", conv(480, 60, 1, 3, 1, 1), {kSwish}, 1, 40)
        .add("conv 1x3", conv(960, 60, 1, 3, 1, 1), {kSwish}, 1, 40)
        .add("rows", conv(120, 360, 1, 1, 1, 1), {}, 1, 1, 2, 240)
        .add("rows", conv(120, 120, 1, 1, 1, 1), {}, 1, 1, 2, 240)
        .add("rows", conv(120, 240, 1, 1, 1, 1), {}, 1, 1, 2, 240)
        .add("rows", conv(240, 120, 1, 1, 1, 1), {}, 1, 1, 2, 240)
        .add("rows", conv(120, 6625, 1, 1, 1, 1), {}, 1, 1, 1, 240)
        .dw(16, 3, 1, 1, 24, 160, kHsw)
        .dw(32, 3, 1, 1, 24, 160, kHsw)
        .dw(64, 3, 1, 1, 24, 160, kHsw)
        .dw(64, 3, 2, 1, 24, 160, kHsw)
        .dw(128, 3, 1, 1, 12, 160, kHsw)
        .dw(128, 3, 1, 2, 12, 160, kHsw)
        .dw(240, 5, 1, 1, 12, 80, kHsw, 4)
        .dw(240, 5, 2, 1, 12, 80, kHsw)
        .dw(480, 5, 1, 1, 6, 80, kHsw)
        .dw(480, 5, 2, 1, 6, 80, kHsw)
        .dw(480, 5, 1, 1, 3, 80, kHsw);
    return b.done();
}

} // namespace vorx::rt::kernels::testing
