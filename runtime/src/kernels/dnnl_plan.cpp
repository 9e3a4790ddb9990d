// oneDNN descriptors of the three forms a convolution layer takes. Activations are dense NHWC
// (declared, never chosen by oneDNN, so no reorders happen between layers); weights use the
// format oneDNN prefers and are reordered once by the caller.
#include "dnnl_plan.hpp"

#include "conv_checks.hpp"
#include "dnnl_context.hpp"

namespace vorx::rt::kernels {

namespace {

using dnnl::memory;
using tag = memory::format_tag;
constexpr memory::data_type f32 = memory::data_type::f32;

// True when a transposed layer's kernel windows tile the output exactly: group 1, kernel equal to
// stride, no dilation and no padding, so every output pixel receives exactly one tap of one input
// pixel. For example a 2x2 kernel with stride 2 turns a 10x10 input into a 20x20 output, each
// input pixel writing its own 2x2 block.
bool taps_scatter_form(const ConvSpec& s) {
    return s.group == 1 && s.kernel_h == s.stride_h && s.kernel_w == s.stride_w &&
           s.dilate_h == 1 && s.dilate_w == 1 && s.pad_top == 0 && s.pad_left == 0 &&
           s.pad_bottom == 0 && s.pad_right == 0;
}

// Output channels of the pointwise stage of TapsThenScatter: (ky, kx, co).
int64_t tap_channels(const ConvSpec& s) {
    // Computed in 64 bits before the product is formed; a 2x2 kernel with 64 output channels gives
    // 256 channels, ordered tap by tap.
    return int64_t{s.kernel_h} * s.kernel_w * s.out_channels;
}

// oneDNN's plain weight order is out, in, kh, kw; grouped layers add a leading group dimension
// with per-group channel counts, so group 4, 64 out and 32 in channels of a 3x3 kernel give {4,
// 16, 8, 3, 3}.
memory::dims conv_weight_dims(const ConvSpec& s) {
    if (s.group == 1) return {s.out_channels, s.in_channels, s.kernel_h, s.kernel_w};
    return {s.group, s.out_channels / s.group, s.in_channels / s.group, s.kernel_h, s.kernel_w};
}

// Attached to both primitive kinds so the fused operations run after the bias inside the
// primitive.
dnnl::primitive_attr attr_with(const dnnl::post_ops& post_ops) {
    dnnl::primitive_attr attr;
    attr.set_post_ops(post_ops);
    return attr;
}

} // namespace

// Transposed layers have only the TapsThenScatter form. Others use MatMul when a 1x1 kernel meets
// a 1x1 map with no padding and group 1: every batch item is then one channel vector, and a stride
// cannot move the kernel off the single pixel.
std::optional<DnnlForm> dnnl_form(const ConvSpec& s, int32_t h, int32_t w) {
    if (s.transposed) {
        if (taps_scatter_form(s)) return DnnlForm::TapsThenScatter;
        return std::nullopt;
    }
    const bool pointwise_on_point = h == 1 && w == 1 && s.kernel_h == 1 && s.kernel_w == 1 &&
                                    s.group == 1 && s.pad_top == 0 && s.pad_left == 0 &&
                                    s.pad_bottom == 0 && s.pad_right == 0;
    return pointwise_on_point ? DnnlForm::MatMul : DnnlForm::Conv;
}

DnnlPrimitive make_dnnl_primitive(DnnlForm form, const ConvSpec& s, int32_t n, int32_t h,
                                  int32_t w, const dnnl::post_ops& post_ops) {
    const dnnl::engine& engine = dnnl_cpu_engine();
    DnnlPrimitive p;
    switch (form) {
    case DnnlForm::MatMul: {
        // With h = w = 1 the NHWC activations are already an n x in matrix, so src and dst need no
        // reshaping.
        p.src = memory::desc({n, s.in_channels}, f32, tag::ab);
        p.weights = memory::desc({s.in_channels, s.out_channels}, f32, tag::any);
        p.bias = memory::desc({1, s.out_channels}, f32, tag::ab);
        p.dst = memory::desc({n, s.out_channels}, f32, tag::ab);
        const dnnl::matmul::desc desc(p.src, p.weights, p.bias, p.dst);
        const dnnl::matmul::primitive_desc pd(desc, attr_with(post_ops), engine);
        // Replaced by the layout oneDNN chose for tag::any; the caller reorders the user_weights
        // layout into this one.
        p.weights = pd.weights_desc();
        p.impl = pd.impl_info_str();
        p.primitive = dnnl::matmul(pd);
        return p;
    }
    case DnnlForm::Conv:
    case DnnlForm::TapsThenScatter: {
        const bool taps = form == DnnlForm::TapsThenScatter;
        // For the taps stage the pointwise convolution keeps the spatial size; only the channel
        // count grows.
        int64_t oh = h, ow = w;
        if (!taps) {
            std::string ignored;
            // The error text is discarded here.
            conv_output_size(s, n, h, w, &oh, &ow, &ignored);
        }
        const int64_t cout = taps ? tap_channels(s) : s.out_channels;
        // Fixed NHWC tags, not tag::any, keep oneDNN from picking activation layouts that would
        // need reorders between layers.
        p.src = memory::desc({n, s.in_channels, h, w}, f32, tag::nhwc);
        p.weights = taps ? memory::desc({cout, s.in_channels, 1, 1}, f32, tag::any)
                         : memory::desc(conv_weight_dims(s), f32, tag::any);
        p.bias = memory::desc({cout}, f32, tag::x);
        p.dst = memory::desc({n, cout, oh, ow}, f32, tag::nhwc);
        const memory::dims strides = taps ? memory::dims{1, 1}
                                          : memory::dims{s.stride_h, s.stride_w};
        // oneDNN counts dilation as the gap between taps, so the layer's dilation 1 (adjacent
        // taps) is 0 and dilation 2 is 1.
        const memory::dims dilates = taps ? memory::dims{0, 0}
                                          : memory::dims{s.dilate_h - 1, s.dilate_w - 1};
        const memory::dims pad_l = taps ? memory::dims{0, 0}
                                        : memory::dims{s.pad_top, s.pad_left};
        const memory::dims pad_r = taps ? memory::dims{0, 0}
                                        : memory::dims{s.pad_bottom, s.pad_right};
        const dnnl::convolution_forward::desc desc(
            dnnl::prop_kind::forward_inference, dnnl::algorithm::convolution_direct, p.src,
            p.weights, p.bias, p.dst, strides, dilates, pad_l, pad_r);
        // Throws dnnl::error when oneDNN has no implementation for these descriptors and
        // attributes.
        const dnnl::convolution_forward::primitive_desc pd(desc, attr_with(post_ops), engine);
        p.weights = pd.weights_desc();
        p.impl = pd.impl_info_str();
        p.primitive = dnnl::convolution_forward(pd);
        return p;
    }
    }
    // Reached only for a value outside the three forms.
    throw dnnl::error(dnnl_invalid_arguments, "unknown layer form");
}

memory::desc user_weights(DnnlForm form, const ConvSpec& s, const std::vector<float>& weight,
                          std::vector<float>* storage) {
    switch (form) {
    case DnnlForm::MatMul:
        // [out][in] is the [in][out] matrix stored column by column.
        return memory::desc({s.in_channels, s.out_channels}, f32, tag::ba);
    case DnnlForm::Conv:
        // The layer's own weight layout already matches oihw (or goihw with groups), so `storage`
        // stays untouched and the caller reads `weight` directly.
        return memory::desc(conv_weight_dims(s), f32, s.group == 1 ? tag::oihw : tag::goihw);
    case DnnlForm::TapsThenScatter: {
        // [in][out][kh][kw] to [(ky, kx, out)][in].
        const std::size_t cin = static_cast<std::size_t>(s.in_channels);
        const std::size_t cout = static_cast<std::size_t>(s.out_channels);
        const std::size_t taps = static_cast<std::size_t>(s.kernel_h) * s.kernel_w;
        // Same element count, reordered: with cin 2, cout 3 and 4 taps, the weight at ci 0, co 1,
        // tap 2 sits at (0 * 3 + 1) * 4 + 2 = 6 and moves to (2 * 3 + 1) * 2 + 0 = 14.
        storage->assign(weight.size(), 0.0f);
        for (std::size_t ci = 0; ci < cin; ++ci)
            for (std::size_t co = 0; co < cout; ++co)
                for (std::size_t t = 0; t < taps; ++t)
                    (*storage)[(t * cout + co) * cin + ci] = weight[(ci * cout + co) * taps + t];
        // Describes `storage` as tap_channels x in 1x1 kernels, matching the pointwise weights
        // make_dnnl_primitive declared.
        return memory::desc({tap_channels(s), s.in_channels, 1, 1}, f32, tag::oihw);
    }
    }
    // Reached only for an unknown form; an empty descriptor.
    return {};
}

// The pointwise stage has one output channel per (tap, channel) pair, so each tap block gets the
// whole bias again: bias [b0, b1] with a 2x2 kernel becomes b0 b1 b0 b1 b0 b1 b0 b1.
std::vector<float> form_bias(DnnlForm form, const ConvSpec& s, const std::vector<float>& bias) {
    if (form != DnnlForm::TapsThenScatter) return bias;
    std::vector<float> repeated;
    repeated.reserve(static_cast<std::size_t>(tap_channels(s)));
    for (int64_t t = 0; t < int64_t{s.kernel_h} * s.kernel_w; ++t) {
        repeated.insert(repeated.end(), bias.begin(), bias.end());
    }
    return repeated;
}

} // namespace vorx::rt::kernels
