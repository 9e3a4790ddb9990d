// ConvLayer on the Winograd F(4x4, 3x3) kernel: the transformed weights made once, in double,
// and blocks of output tiles spread over the thread team.
#include <omp.h>

#include <algorithm>

#include "conv_checks.hpp"
#include "winograd.hpp"
#include "winograd_kernels.hpp"

namespace vorx::rt::kernels {

namespace {

// G, which maps a 3-tap kernel line to its 6 transformed values.
constexpr double kG[6][3] = {
    {1.0 / 4, 0, 0},
    {-1.0 / 6, -1.0 / 6, -1.0 / 6},
    {-1.0 / 6, 1.0 / 6, -1.0 / 6},
    {1.0 / 24, 1.0 / 12, 1.0 / 6},
    {1.0 / 24, -1.0 / 12, 1.0 / 6},
    {0, 0, 1},
};

// Rounds up to a multiple of `to`: 20 channels at width 16 give 32.
int64_t round_up(int64_t v, int64_t to) { return (v + to - 1) / to * to; }

class WinogradConvLayer final : public ConvLayer {
public:
    // The weights are read once into transformed form; the bias goes into a zeroed cout_pad array,
    // so padded output channels start from 0.
    WinogradConvLayer(const ConvSpec& spec, const std::vector<float>& weight, std::vector<float> bias,
                      std::vector<PostOp> post_ops, const WinogradKernel& kernel)
        : ConvLayer(spec), kernel_(kernel), cin_pad_(round_up(spec.in_channels, kernel.width)),
          cout_pad_(round_up(spec.out_channels, kernel.width)), post_ops_(std::move(post_ops)) {
        transform_weights(weight);
        bias_.assign(static_cast<std::size_t>(cout_pad_), 0.0f);
        std::copy(bias.begin(), bias.end(), bias_.begin());
        // Only a ReLU in first place is fused in registers; every other operation, including a
        // later ReLU, runs in the tail.
        relu_ = !post_ops_.empty() && post_ops_[0].kind == PostOp::Kind::Relu;
    }

    // Nothing depends on the shape beyond checking that it gives a valid output size.
    bool prepare(int32_t n, int32_t h, int32_t w, std::string* error) override {
        int64_t oh = 0, ow = 0;
        return conv_output_size(spec_, n, h, w, &oh, &ow, error);
    }

    // Scratch for every thread of the current team, independent of the shape.
    std::size_t scratch_floats(int32_t, int32_t, int32_t) const override {
        return static_cast<std::size_t>(omp_get_max_threads() * per_thread());
    }

    void run(int32_t n, int32_t h, int32_t w, const float* src, float* dst, std::span<float> scratch) override;

    std::string implementation(int32_t, int32_t, int32_t) override {
        // A 16-float vector is the AVX-512 kernel; anything else is the AVX2 one.
        return kernel_.width == 16 ? "winograd:avx512" : "winograd:avx2";
    }

private:
    int64_t per_thread() const { return kernel_.scratch_floats(cin_pad_, cout_pad_); }

    // u[p][ci][co] = (G g G^T)[p] for the kernel g of input channel ci and output channel co.
    void transform_weights(const std::vector<float>& weight) {
        const int64_t cin = spec_.in_channels, cout = spec_.out_channels;
        // Zero-filled so padded input and output channels contribute nothing to the products.
        u_.assign(static_cast<std::size_t>(36 * cin_pad_ * cout_pad_), 0.0f);
        for (int64_t co = 0; co < cout; ++co) {
            for (int64_t ci = 0; ci < cin; ++ci) {
                // Weights are [co][ci][3][3], nine floats per kernel, rows at g[0..2], g[3..5],
                // g[6..8].
                const float* g = weight.data() + (co * cin + ci) * 9;
                double gg[6][3];  // G g
                for (int i = 0; i < 6; ++i) {
                    for (int j = 0; j < 3; ++j) {
                        // Row i of G times column j of the 3x3 kernel, accumulated in double.
                        gg[i][j] = kG[i][0] * g[j] + kG[i][1] * g[3 + j] + kG[i][2] * g[6 + j];
                    }
                }
                for (int i = 0; i < 6; ++i) {
                    for (int j = 0; j < 6; ++j) {
                        // (G g) G^T: row i of gg dotted with row j of G, stored as transform point
                        // i * 6 + j.
                        const double v = gg[i][0] * kG[j][0] + gg[i][1] * kG[j][1] + gg[i][2] * kG[j][2];
                        u_[static_cast<std::size_t>(((i * 6 + j) * cin_pad_ + ci) * cout_pad_ + co)] = static_cast<float>(v);
                    }
                }
            }
        }
    }

    const WinogradKernel& kernel_;
    int64_t cin_pad_, cout_pad_;
    std::vector<float> u_, bias_;
    std::vector<PostOp> post_ops_;
    bool relu_ = false;
};

void WinogradConvLayer::run(int32_t n, int32_t h, int32_t w, const float* src, float* dst, std::span<float> scratch) {
    WinogradJob job;
    job.src = src;
    job.dst = dst;
    job.h = h;
    job.w = w;
    // Output extents for a 3x3 kernel with stride 1 and dilation 1.
    job.oh = conv_output_extent(h, 3, 1, 1, spec_.pad_top, spec_.pad_bottom, false);
    job.ow = conv_output_extent(w, 3, 1, 1, spec_.pad_left, spec_.pad_right, false);
    job.cin = spec_.in_channels;
    job.cout = spec_.out_channels;
    job.cin_pad = cin_pad_;
    job.cout_pad = cout_pad_;
    job.pad_top = spec_.pad_top;
    job.pad_left = spec_.pad_left;
    // Tiles are rounded up: ow = 10 gives 3 tiles per row, and oh = 10 then gives 9 tiles;
    // run_block clips the partial ones.
    job.tiles_x = (job.ow + 3) / 4;
    job.tiles = (job.oh + 3) / 4 * job.tiles_x;
    job.u = u_.data();
    job.bias = bias_.data();
    job.relu = relu_;
    // The tail skips the first operation exactly when it was fused as the register ReLU.
    job.tail = std::span(post_ops_).subspan(relu_ ? 1 : 0);

    // One task per block of each image: 9 tiles with 24-tile blocks make 1 block per image.
    const int64_t blocks = (job.tiles + kernel_.block_tiles - 1) / kernel_.block_tiles;
    const int64_t tasks = n * blocks;
    // Scratch asked for at a smaller team size than the current one serves fewer threads; none
    // at all (a caller that did not ask) makes the layer use memory of its own, on one thread.
    std::vector<float> own;
    if (static_cast<int64_t>(scratch.size()) < per_thread()) {
        own.resize(static_cast<std::size_t>(per_thread()));
        scratch = own;
    }
    // The team shrinks to the number of per-thread slices the scratch holds: scratch for 4 threads
    // on a team of 8 runs 4 threads.
    const int threads = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(scratch.size()) / per_thread(),
                                                           omp_get_max_threads()));
#pragma omp parallel for schedule(static) num_threads(threads)
    for (int64_t task = 0; task < tasks; ++task) {
        // Thread numbers stay below `threads`, so each thread writes only its own slice.
        float* mine = scratch.data() + omp_get_thread_num() * per_thread();
        // The task number splits into the image and the first tile of its block.
        kernel_.run_block(job, task / blocks, task % blocks * kernel_.block_tiles, mine);
    }
}

} // namespace

bool winograd_suits(const ConvSpec& s) {
    return !s.transposed && s.group == 1 && s.kernel_h == 3 && s.kernel_w == 3 && s.stride_h == 1 &&
           s.stride_w == 1 && s.dilate_h == 1 && s.dilate_w == 1 && s.pad_top < 3 && s.pad_left < 3 &&
           s.pad_bottom < 3 && s.pad_right < 3 && s.in_channels >= 16 && s.out_channels >= 8;
}

std::unique_ptr<ConvLayer> create_winograd_conv(const ConvSpec& spec, std::vector<float> weight,
                                                std::vector<float> bias, std::vector<PostOp> post_ops,
                                                SimdIsa isa, std::string* error) {
    // General layer checks come first, then the Winograd-specific ones, each setting `error` when
    // it is not null.
    if (!accept_conv_layer(spec, weight, bias, post_ops, error)) return nullptr;
    if (!winograd_suits(spec) || isa == SimdIsa::None) {
        if (error != nullptr) *error = "not a layer for the Winograd kernel";
        return nullptr;
    }
#if defined(__x86_64__)
    // Any runnable set other than AVX-512 here is AVX2.
    const WinogradKernel& kernel = isa == SimdIsa::Avx512 ? winograd_avx512_kernel() : winograd_avx2_kernel();
    return std::make_unique<WinogradConvLayer>(spec, weight, std::move(bias), std::move(post_ops), kernel);
#else
    // Reached on every non-x86-64 build, even for a suitable layer.
    if (error != nullptr) *error = "no Winograd kernel for this CPU";
    return nullptr;
#endif
}

} // namespace vorx::rt::kernels
