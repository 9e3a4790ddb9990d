// Convolution, ConvolutionDepthwise and Deconvolution: conv-like layers run through the
// convolution kernels (kernels::ConvLayer) on NHWC activations, with the op's own ReLU/ReLU6
// flags and any element-wise ops fused after them as post-ops.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "ops/decoders.hpp"

namespace vorx::rt {
namespace {

using kernels::ConvLayer;
using kernels::ConvSpec;
using kernels::PostOp;

// Post-op chains compare bit for bit (a fused layer is made once per distinct chain).
struct ChainLess {
    // Compares the kind together with the raw bits of alpha and beta, lexicographically by chain.
    // Bitwise keys give a strict weak ordering even for NaN, but 0.0 and -0.0 count as different
    // chains, and a chain that is a prefix of another sorts first.
    bool operator()(const std::vector<PostOp>& a, const std::vector<PostOp>& b) const {
        const auto key = [](const std::vector<PostOp>& v) {
            std::vector<uint32_t> k;
            for (const PostOp& op : v) {
                uint32_t alpha = 0, beta = 0;
                std::memcpy(&alpha, &op.alpha, 4);
                std::memcpy(&beta, &op.beta, 4);
                k.insert(k.end(), {static_cast<uint32_t>(op.kind), alpha, beta});
            }
            return k;
        };
        return key(a) < key(b);
    }
};

// Records the batch, height and width from the [N,C,H,W] input at plan time, and runs the shared
// layer on those extents with the scratch span the caller supplies.
class ConvStep final : public Step {
public:
    ConvStep(ConvLayer* layer, const Dims& in)
        : layer_(layer), n_(in[0]), h_(in[2]), w_(in[3]), scratch_floats_(layer->scratch_floats(n_, h_, w_)) {}
    void run(const StepIo& io) override {
        layer_->run(n_, h_, w_, static_cast<const float*>(io.in[0]), static_cast<float*>(io.out[0]),
                    std::span<float>(static_cast<float*>(io.scratch), scratch_floats_));
    }
    // The caller must provide at least this many bytes at io.scratch.
    int64_t scratch_bytes() const override { return static_cast<int64_t>(scratch_floats_ * sizeof(float)); }

private:
    ConvLayer* layer_;
    int32_t n_, h_, w_;
    size_t scratch_floats_;  // asked for when planned, at the session's team size
};

class ConvOp final : public Op {
public:
    ConvOp(ConvSpec spec, std::vector<float> weight, std::vector<float> bias, std::vector<PostOp> own)
        : spec_(spec), weight_(std::move(weight)), bias_(std::move(bias)), own_post_ops_(std::move(own)) {}

    LayoutRule layout_rule() const override { return LayoutRule::nhwc; }
    bool takes_post_ops() const override { return true; }

    // The input must be 4-D float32 with dims[1] equal to in_channels and at least one element.
    // The output is [N, out_channels, oh, ow] in nc4hw4, with oh and ow from conv_output_extent.
    Status infer(std::span<const ValueInfo* const> in, std::span<ValueInfo> out) const override {
        const ValueInfo& x = *in[0];
        if (x.dtype != DType::f32 || x.dims.size() != 4) return fail("convolution needs a 4-D float input");
        if (x.dims[1] != spec_.in_channels) {
            return fail("input has " + std::to_string(x.dims[1]) + " channels, the layer takes " +
                        std::to_string(spec_.in_channels));
        }
        if (x.count() <= 0) return fail("empty input " + dims_text(x.dims));
        const int64_t oh = kernels::conv_output_extent(x.dims[2], spec_.kernel_h, spec_.stride_h, spec_.dilate_h,
                                                       spec_.pad_top, spec_.pad_bottom, spec_.transposed);
        const int64_t ow = kernels::conv_output_extent(x.dims[3], spec_.kernel_w, spec_.stride_w, spec_.dilate_w,
                                                       spec_.pad_left, spec_.pad_right, spec_.transposed);
        // oh and ow are range-checked before they are narrowed to int32.
        if (oh <= 0 || ow <= 0 || oh > INT32_MAX || ow > INT32_MAX) {
            return fail("input " + dims_text(x.dims) + " gives no output");
        }
        out[0].dtype = DType::f32;
        out[0].dims = {x.dims[0], spec_.out_channels, static_cast<int32_t>(oh), static_cast<int32_t>(ow)};
        out[0].format = Format::nc4hw4;
        return {};
    }

    // Fetches or builds the layer for the fused chain, then prepares it for the input's N, H and
    // W; a failed prepare returns its error text.
    Result<std::unique_ptr<Step>> plan(const PlanArgs& args) const override {
        VORX_TRY_ASSIGN(ConvLayer * layer, layer_for(args.post_ops));
        const Dims& x = args.in[0]->dims;
        std::string error;
        if (!layer->prepare(x[0], x[2], x[3], &error)) return fail(error);
        return std::unique_ptr<Step>(std::make_unique<ConvStep>(layer, x));
    }

    // Returns a closure that prepares the layer for these extents without collecting an error, or
    // an empty function when the layer cannot be made or the input is not 4-D.
    std::function<void()> preparation(std::span<const ValueInfo* const> in,
                                      std::span<const PostOp> post_ops) const override {
        Result<ConvLayer*> layer = layer_for(post_ops);
        if (!layer || in.empty() || in[0]->dims.size() != 4) return {};
        const Dims& x = in[0]->dims;
        return [layer = *layer, n = x[0], h = x[2], w = x[3]] { layer->prepare(n, h, w, nullptr); };
    }

    // Building the layer here makes an unsupported fused chain fail at binding time instead of at
    // plan.
    Status bind_post_ops(std::span<const PostOp> fused) const override {
        VORX_TRY(layer_for(fused));
        return {};
    }

    // The layer with these fused post-ops after the op's own activation, made on first use.
    Result<ConvLayer*> layer_for(std::span<const PostOp> fused) const {
        // The op's own ReLU or ReLU6 comes first and the fused ops follow, so that order is also
        // the cache key.
        std::vector<PostOp> chain = own_post_ops_;
        chain.insert(chain.end(), fused.begin(), fused.end());
        // The chain is moved into the map only when a new layer is created; otherwise the existing
        // layer is returned.
        auto it = layers_.find(chain);
        if (it == layers_.end()) {
            std::string error;
            std::unique_ptr<ConvLayer> layer = ConvLayer::create(spec_, weight_, bias_, chain, &error);
            if (!layer) return fail(error.empty() ? "convolution layer not supported" : error);
            it = layers_.emplace(std::move(chain), std::move(layer)).first;
        }
        return it->second.get();
    }

private:
    ConvSpec spec_;
    std::vector<float> weight_, bias_;
    std::vector<PostOp> own_post_ops_;
    // Layers made for the fused chains seen so far; a model is used by one thread at a time.
    mutable std::map<std::vector<PostOp>, std::unique_ptr<ConvLayer>, ChainLess> layers_;
};

// a * b for non-negative a, b, or -1 past int64.
int64_t mul_or_fail(int64_t a, int64_t b) {
    // __builtin_mul_overflow returns true on overflow, and the product is then replaced by -1.
    int64_t r = 0;
    return __builtin_mul_overflow(a, b, &r) ? -1 : r;
}

enum class ConvType { regular, depthwise, transposed };

Decoded decode_conv(const fb::Op& op, ConvType type) {
    if (auto bad = check_arity(op, 1, 1)) return std::move(*bad);
    std::optional<Decoded> error;
    const fb::Convolution2D* p = param_of<fb::Convolution2D>(op, true, &error);
    if (p == nullptr) return std::move(*error);
    // Quantised, sparse and external weights are rejected before any other field is read.
    if (p->quan_parameter() || p->symmetric_quan() || p->sparse_parameter() || p->external()) {
        return unsupported("quantised, sparse or external weights");
    }
    const fb::Convolution2DCommon* c = p->common();
    if (c == nullptr) return invalid("convolution without its common parameters");
    if (p->weight() == nullptr) return invalid("convolution without weights");
    // Pad mode 2 is refused as unsupported, codes other than 0 and 1 are invalid, and mode 1
    // leaves the pads as ConvSpec initialises them.
    if (c->pad_mode() == 2) return unsupported("SAME padding");
    if (c->pad_mode() != 0 && c->pad_mode() != 1) return invalid("pad mode " + std::to_string(c->pad_mode()));
    if (c->has_output_shape()) return unsupported("output shape input");
    // Every output padding value must be zero.
    if (c->out_pads() != nullptr) {
        for (const int32_t v : *c->out_pads()) {
            if (v != 0) return unsupported("output padding");
        }
    }

    ConvSpec s;
    s.out_channels = c->output_count();
    s.kernel_h = c->kernel_y();
    s.kernel_w = c->kernel_x();
    s.stride_h = c->stride_y();
    s.stride_w = c->stride_x();
    s.dilate_h = c->dilate_y();
    s.dilate_w = c->dilate_x();
    s.transposed = type == ConvType::transposed;
    // Channels, kernel, stride, dilation and group must all be positive.
    if (s.out_channels <= 0 || s.kernel_h <= 0 || s.kernel_w <= 0 || s.stride_h <= 0 || s.stride_w <= 0 ||
        s.dilate_h <= 0 || s.dilate_w <= 0 || c->group() <= 0) {
        return invalid("non-positive convolution parameter");
    }
    // VALID is CAFFE without padding; `pads` ([top, left, bottom, right]) wins over padX/padY.
    if (c->pad_mode() == 0) {
        // A pads vector must have exactly four entries.
        if (c->pads() != nullptr) {
            if (c->pads()->size() != 4) return unsupported(std::to_string(c->pads()->size()) + " pad values");
            s.pad_top = c->pads()->Get(0);
            s.pad_left = c->pads()->Get(1);
            s.pad_bottom = c->pads()->Get(2);
            s.pad_right = c->pads()->Get(3);
        } else {
            s.pad_top = s.pad_bottom = c->pad_y();
            s.pad_left = s.pad_right = c->pad_x();
        }
    }
    if (s.pad_top < 0 || s.pad_left < 0 || s.pad_bottom < 0 || s.pad_right < 0) return invalid("negative padding");
    // A convolution window lying wholly in the padding computes nothing from the input; as in
    // ONNX, the padding stays below the (dilated) kernel extent.
    const int64_t span_h = int64_t{s.dilate_h} * (s.kernel_h - 1) + 1;
    const int64_t span_w = int64_t{s.dilate_w} * (s.kernel_w - 1) + 1;
    // Transposed layers skip this check. With kernel 3 and dilation 2 the span is 5, so a padding
    // of 4 passes and a padding of 5 is refused.
    if (!s.transposed && (std::max(s.pad_top, s.pad_bottom) >= span_h || std::max(s.pad_left, s.pad_right) >= span_w)) {
        return unsupported("padding as large as the kernel");
    }

    // Weights per input channel group: [out][in/g][kh][kw] ([in][out/g][kh][kw] transposed).
    const int64_t weights = p->weight()->size();
    const int64_t taps = mul_or_fail(s.kernel_h, s.kernel_w);
    int64_t in_channels = c->input_count();
    // A depthwise layer uses one group per output channel. An input count of 0 is taken as equal
    // to the output count, and the group field must be 1 or the output count.
    if (type == ConvType::depthwise) {
        s.group = s.out_channels;
        if (in_channels == 0) in_channels = s.out_channels;
        if (in_channels != s.out_channels || (c->group() != 1 && c->group() != s.out_channels)) {
            return invalid("depthwise convolution with different input and output channels");
        }
    } else {
        s.group = c->group();
        // The output channels must divide evenly by the group before the per-group counts below
        // are formed.
        if (s.out_channels % s.group != 0) return invalid("group does not divide the output channels");
        if (in_channels == 0) {
            // Older files leave inputCount out: it follows from the weight count.
            const int64_t per_in = mul_or_fail(taps, type == ConvType::transposed ? s.out_channels / s.group
                                                                                  : s.out_channels);
            if (per_in <= 0 || weights % per_in != 0) return invalid("weight count does not fit the layer");
            in_channels = weights / per_in * (type == ConvType::transposed ? 1 : s.group);
        }
    }
    // The derived or stored input count must be positive, fit int32 and divide evenly by the
    // group.
    if (in_channels <= 0 || in_channels > INT32_MAX || in_channels % s.group != 0) {
        return invalid("input channel count " + std::to_string(in_channels));
    }
    s.in_channels = static_cast<int32_t>(in_channels);

    // This recomputes the expected weight count from the final channel counts; for example, 8
    // inputs, 8 outputs, group 2 and 3x3 give 8 * 4 * 9 = 288. An overflow gives -1, which never
    // equals a vector size.
    const int64_t expected = type == ConvType::transposed
                                 ? mul_or_fail(mul_or_fail(in_channels, s.out_channels / s.group), taps)
                                 : mul_or_fail(mul_or_fail(s.out_channels, in_channels / s.group), taps);
    if (expected != weights) {
        return invalid("weight count " + std::to_string(weights) + " does not match the layer (" +
                       std::to_string(expected) + ")");
    }
    // The bias defaults to zeros and, when present, must have one value per output channel.
    std::vector<float> bias(static_cast<size_t>(s.out_channels), 0.0f);
    if (p->bias() != nullptr) {
        if (p->bias()->size() != static_cast<uint32_t>(s.out_channels)) return invalid("bias count does not match");
        std::memcpy(bias.data(), p->bias()->data(), bias.size() * sizeof(float));
    }
    std::vector<float> weight(p->weight()->begin(), p->weight()->end());
    // Subnormal parameters only slow the kernels down (rec has subnormal biases).
    for (std::vector<float>* v : {&weight, &bias}) {
        for (float& f : *v) {
            // Each subnormal value becomes a zero with the same sign.
            if (std::fpclassify(f) == FP_SUBNORMAL) f = std::copysign(0.0f, f);
        }
    }

    std::vector<PostOp> own;
    // When both flags are set, the ReLU is applied before the clip to [0, 6].
    if (c->relu()) own.push_back({PostOp::Kind::Relu, 0.0f, 0.0f});
    if (c->relu6()) own.push_back({PostOp::Kind::Clip, 0.0f, 6.0f});
    return decoded(std::make_unique<ConvOp>(s, std::move(weight), std::move(bias), std::move(own)));
}

} // namespace

// The three public decoders share decode_conv and differ only in the layer type they pass.
Decoded decode_convolution(const fb::Op& op) { return decode_conv(op, ConvType::regular); }
Decoded decode_convolution_depthwise(const fb::Op& op) { return decode_conv(op, ConvType::depthwise); }
Decoded decode_deconvolution(const fb::Op& op) { return decode_conv(op, ConvType::transposed); }

} // namespace vorx::rt
