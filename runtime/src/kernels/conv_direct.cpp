// Direct convolution over NHWC. Each output pixel gathers its kernel taps; for transposed layers
// a tap contributes when the input position it maps back to lies on the stride grid. Weights are
// packed as [ky][kx][in channel][out channel within the group], so the innermost loop runs over
// contiguous output channels (or over channels, for depthwise layers).
#include "conv_direct.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "conv_checks.hpp"
#include "post_ops.hpp"

namespace vorx::rt::kernels {

namespace {

// Input row (or column) read by kernel tap k for output position o, or -1 when it falls
// outside the input.
inline int64_t tap_source(int64_t o, int64_t k, int64_t stride, int64_t dilate, int64_t pad,
                          int64_t in, bool transposed) {
    if (!transposed) {
        // For example, o 2, stride 2, pad 1, k 0 and dilate 1 read input row 2 * 2 - 1 + 0 = 3.
        const int64_t i = o * stride - pad + k * dilate;
        return i >= 0 && i < in ? i : -1;
    }
    // Transposed: o = i * stride - pad + k * dilate.
    const int64_t t = o + pad - k * dilate;
    // t < 0 is tested first: for example t = -4 with stride 2 passes the modulo test and would
    // give i = -2. With pad 1, k 0 and stride 2, output 3 gives t 4 and input 2, while output 2
    // gives t 3, which is off the grid.
    if (t < 0 || t % stride != 0) return -1;
    const int64_t i = t / stride;
    return i < in ? i : -1;
}

// Packs regular [out][in/g][kh][kw] or transposed [in][out/g][kh][kw] weights into
// [kh][kw][in][out/g].
std::vector<float> pack_weights(const ConvSpec& s, const std::vector<float>& w) {
    const std::size_t cin = static_cast<std::size_t>(s.in_channels);
    // cg is the number of input channels per group, and cog the number of output channels per
    // group.
    const std::size_t cg = cin / static_cast<std::size_t>(s.group);
    const std::size_t cog = static_cast<std::size_t>(s.out_channels / s.group);
    const std::size_t kh = static_cast<std::size_t>(s.kernel_h);
    const std::size_t kw = static_cast<std::size_t>(s.kernel_w);
    std::vector<float> packed(w.size());
    for (std::size_t c = 0; c < cin; ++c) {
        // Input channel c lies in group g and has index ci within that group.
        const std::size_t g = c / cg;
        const std::size_t ci = c % cg;
        for (std::size_t co = 0; co < cog; ++co) {
            // Transposed weights are stored per global input channel. Regular weights are stored
            // per output channel g * cog + co, then per in-group index ci.
            const std::size_t from = s.transposed ? (c * cog + co) * kh * kw
                                                  : ((g * cog + co) * cg + ci) * kh * kw;
            for (std::size_t k = 0; k < kh * kw; ++k) {
                // k is ky * kw + kx, so each tap becomes one block of cin * cog floats. This is
                // the tap_size stride that run() steps by.
                packed[(k * cin + c) * cog + co] = w[from + k];
            }
        }
    }
    return packed;
}

class DirectConvLayer final : public ConvLayer {
public:
    DirectConvLayer(const ConvSpec& spec, std::vector<float> packed, std::vector<float> bias,
                    std::vector<PostOp> post_ops)
        : ConvLayer(spec), weight_(std::move(packed)), bias_(std::move(bias)),
          post_ops_(std::move(post_ops)) {}

    // The direct loops keep no state per shape, so preparing a shape only validates it.
    bool prepare(int32_t n, int32_t h, int32_t w, std::string* error) override {
        int64_t oh = 0, ow = 0;
        return conv_output_size(spec_, n, h, w, &oh, &ow, error);
    }

    void run(int32_t n, int32_t h, int32_t w, const float* src, float* dst, std::span<float> scratch) override;

private:
    // Adds the products of one input pixel with one kernel tap to one output pixel.
    void accumulate(const float* __restrict in, const float* __restrict wk,
                    float* __restrict out) const;

    // Laid out by pack_weights; this is not the caller's layout.
    std::vector<float> weight_;  // [kh][kw][in][out/g]
    std::vector<float> bias_;
    std::vector<PostOp> post_ops_;
};

void DirectConvLayer::accumulate(const float* __restrict in, const float* __restrict wk,
                                 float* __restrict out) const {
    const int64_t groups = spec_.group;
    const int64_t cg = spec_.in_channels / groups;
    const int64_t cog = spec_.out_channels / groups;
    // Depthwise case: each channel c meets only its own weight wk[c], since the tap block holds
    // cin * 1 floats.
    if (cg == 1 && cog == 1) {
        for (int64_t c = 0; c < groups; ++c) out[c] += in[c] * wk[c];
        return;
    }
    for (int64_t g = 0; g < groups; ++g) {
        // o is this group's slice of output channels, and wr is the row of cog weights for input
        // channel g * cg + ci.
        float* __restrict o = out + g * cog;
        for (int64_t ci = 0; ci < cg; ++ci) {
            const float v = in[g * cg + ci];
            const float* __restrict wr = wk + (g * cg + ci) * cog;
            for (int64_t co = 0; co < cog; ++co) o[co] += v * wr[co];
        }
    }
}

void DirectConvLayer::run(int32_t n, int32_t h, int32_t w, const float* src, float* dst, std::span<float>) {
    const ConvSpec& s = spec_;
    const int64_t oh = conv_output_extent(h, s.kernel_h, s.stride_h, s.dilate_h, s.pad_top,
                                          s.pad_bottom, s.transposed);
    const int64_t ow = conv_output_extent(w, s.kernel_w, s.stride_w, s.dilate_w, s.pad_left,
                                          s.pad_right, s.transposed);
    const int64_t cin = s.in_channels;
    const int64_t cout = s.out_channels;
    // Floats per kernel tap in weight_, matching the block size pack_weights writes.
    const int64_t tap_size = cin * (cout / s.group);

#pragma omp parallel for collapse(2) schedule(static)
    for (int64_t b = 0; b < n; ++b) {
        for (int64_t oy = 0; oy < oh; ++oy) {
            for (int64_t ox = 0; ox < ow; ++ox) {
                float* out = dst + ((b * oh + oy) * ow + ox) * cout;
                // The output must start at zero, because accumulate only adds into it.
                std::fill(out, out + cout, 0.0f);
                for (int64_t ky = 0; ky < s.kernel_h; ++ky) {
                    const int64_t iy = tap_source(oy, ky, s.stride_h, s.dilate_h, s.pad_top, h,
                                                  s.transposed);
                    // A tap whose row lies outside the input, or off the stride grid for a
                    // transposed layer, contributes nothing. This is how padding is applied
                    // without ever copying the input.
                    if (iy < 0) continue;
                    for (int64_t kx = 0; kx < s.kernel_w; ++kx) {
                        const int64_t ix = tap_source(ox, kx, s.stride_w, s.dilate_w, s.pad_left,
                                                      w, s.transposed);
                        if (ix < 0) continue;
                        accumulate(src + ((b * h + iy) * w + ix) * cin,
                                   weight_.data() + (ky * s.kernel_w + kx) * tap_size, out);
                    }
                }
                // The bias and then the whole post-op chain are applied once every tap has been
                // summed.
                for (int64_t c = 0; c < cout; ++c) out[c] += bias_[static_cast<std::size_t>(c)];
                apply_post_ops(post_ops_, out, static_cast<std::size_t>(cout));
            }
        }
    }
}

} // namespace

std::unique_ptr<ConvLayer> create_direct_conv(const ConvSpec& spec, std::vector<float> weight,
                                              std::vector<float> bias,
                                              std::vector<PostOp> post_ops, std::string* error) {
    if (!accept_conv_layer(spec, weight, bias, post_ops, error)) return nullptr;
    // Only the packed copy is kept; the caller's layout is not needed after packing.
    return std::make_unique<DirectConvLayer>(spec, pack_weights(spec, weight), std::move(bias),
                                             std::move(post_ops));
}

} // namespace vorx::rt::kernels
