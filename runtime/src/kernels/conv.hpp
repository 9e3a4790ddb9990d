// Convolution-like layers on NHWC activations: regular, grouped and depthwise convolutions
// and transposed convolutions (deconvolutions), with the bias and a chain of element-wise
// operations fused after them.
//
// A ConvLayer is made once per model layer when the model is loaded (it owns the weights),
// prepared once for every input shape a session is planned for, and run many times. Work is
// spread over the OpenMP team of the calling thread (omp_get_max_threads()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vorx::rt::kernels {

// One element-wise operation fused after the bias, applied in list order.
struct PostOp {
    enum class Kind : uint8_t {
        Relu,       // max(x, 0)
        Clip,       // min(max(x, alpha), beta)
        HardSwish,  // x * min(max(x + 3, 0), 6) / 6
        Linear,     // alpha * x + beta
        Sigmoid,    // 1 / (1 + exp(-x))
        Swish,      // x * sigmoid(x)
    };
    Kind kind;
    float alpha = 0.0f;
    float beta = 0.0f;
};

struct ConvSpec {
    int32_t in_channels = 0;   // total input channels
    int32_t out_channels = 0;  // total output channels
    int32_t group = 1;         // in_channels == out_channels == group for a depthwise layer
    int32_t kernel_h = 1, kernel_w = 1;
    int32_t stride_h = 1, stride_w = 1;
    int32_t dilate_h = 1, dilate_w = 1;
    int32_t pad_top = 0, pad_left = 0, pad_bottom = 0, pad_right = 0;
    // Transposed convolution. Its output is (in - 1) * stride + dilate * (k - 1) + 1 - pads
    // per axis, and its weight order is [in][out / group][kh][kw].
    bool transposed = false;
};

// Output extent of one spatial axis; 0 or less means the input is too small.
int64_t conv_output_extent(int64_t in, int32_t kernel, int32_t stride, int32_t dilate,
                           int32_t pad_begin, int32_t pad_end, bool transposed);

class ConvLayer {
public:
    // `weight`: [out][in / group][kh][kw] (regular) or [in][out / group][kh][kw] (transposed);
    // `bias`: out_channels values. The caller has checked every count and parameter; null when
    // the combination is not supported, with the reason in `error`.
    static std::unique_ptr<ConvLayer> create(const ConvSpec& spec, std::vector<float> weight,
                                             std::vector<float> bias, std::vector<PostOp> post_ops,
                                             std::string* error);
    virtual ~ConvLayer() = default;

    const ConvSpec& spec() const { return spec_; }

    // Readies the layer for inputs of batch n and spatial size h x w (creating kernels,
    // reordering weights); may be called for several shapes, each is kept. False, with the
    // reason in `error`, when the shape cannot be run.
    virtual bool prepare(int32_t n, int32_t h, int32_t w, std::string* error) = 0;

    // Floats of working memory a run for this shape needs besides src and dst (0 for most
    // layers); the caller owns it, so that it can share it with other work.
    virtual std::size_t scratch_floats(int32_t n, int32_t h, int32_t w) const {
        (void)n, (void)h, (void)w;
        return 0;
    }

    // src: [n][h][w][in_channels], dst: [n][oh][ow][out_channels], both dense NHWC; scratch:
    // at least scratch_floats(n, h, w) floats, asked for at the current team size. prepare()
    // has succeeded for this shape.
    virtual void run(int32_t n, int32_t h, int32_t w, const float* src, float* dst, std::span<float> scratch) = 0;

    // How the layer runs inputs of batch n and size h x w at the current team size: the kernel's
    // name (for example "brgconv:avx512_core" or "winograd:avx512"), "direct" for the runtime's
    // own loops (followed by the reason when oneDNN was passed over), or empty when the layer
    // has not been prepared for that shape.
    virtual std::string implementation(int32_t n, int32_t h, int32_t w) {
        (void)n, (void)h, (void)w;
        return "direct";
    }

protected:
    explicit ConvLayer(const ConvSpec& spec) : spec_(spec) {}
    ConvSpec spec_;
};

} // namespace vorx::rt::kernels
