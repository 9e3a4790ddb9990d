// The fused element-wise step: per task a chunk of one output row, each operand laid out as a
// dense chunk (leaves read in place or repeated into a buffer), each node one vectorised loop.
#include "ops/fused_elementwise.hpp"

#include <algorithm>
#include <cstring>

#include "core/parallel.hpp"
#include "kernels/vector_exp.hpp"

namespace vorx::rt {
namespace {

// The buffer size equals the channel limit, so one pixel of any allowed tensor fits in a buffer.
// pixels_ then packs as many whole pixels as fit.
constexpr int64_t kChunk = kFusedMaxChannels;  // floats per operand buffer

// out = form(a, b) over n values, rounded as BinaryOp rounds them.
VORX_SIMD_CLONES void apply_form(BinaryForm form, const float* a, const float* b, float* out, int64_t n) {
    using K = BinaryForm::Kind;
    switch (form.kind) {
    case K::add:
        VORX_SIMD_LOOP()
        for (int64_t i = 0; i < n; ++i) out[i] = a[i] + b[i];
        break;
    case K::sub:
        VORX_SIMD_LOOP()
        for (int64_t i = 0; i < n; ++i) out[i] = a[i] - b[i];
        break;
    case K::mul:
        VORX_SIMD_LOOP()
        for (int64_t i = 0; i < n; ++i) out[i] = a[i] * b[i];
        break;
    case K::div:
        VORX_SIMD_LOOP()
        for (int64_t i = 0; i < n; ++i) out[i] = a[i] / b[i];
        break;
    case K::minimum:
        VORX_SIMD_LOOP()
        for (int64_t i = 0; i < n; ++i) out[i] = std::min(a[i], b[i]);
        break;
    case K::maximum:
        VORX_SIMD_LOOP()
        for (int64_t i = 0; i < n; ++i) out[i] = std::max(a[i], b[i]);
        break;
    }
    // ReLU runs as a second pass over the already rounded result, which gives the same values as a
    // separate clamp after the binary op.
    if (form.relu) {
        VORX_SIMD_LOOP()
        for (int64_t i = 0; i < n; ++i) out[i] = std::max(out[i], 0.0f);
    }
}

class FusedElementwiseStep final : public Step {
public:
    // max with 1 keeps pixels_ positive. With C = 256 a task covers 1024 / 256 = 4 pixels, and
    // with C = 1000 it covers 1.
    FusedElementwiseStep(FusedExpression e, const Dims& out)
        : e_(std::move(e)), n_(out[0]), c_(out[1]), h_(out[2]), w_(out[3]),
          pixels_(std::max<int64_t>(1, kChunk / c_)) {}

    void run(const StepIo& io) override {
        // Each output row is split into ceil(W / pixels_) chunks. For example, W = 10 and pixels_
        // = 4 give 3 chunks, and the last one holds px = 2 pixels.
        const int64_t per_row = (w_ + pixels_ - 1) / pixels_;
        auto* dst = static_cast<float*>(io.out[0]);
        parallel_for(n_ * h_ * per_row, n_ * h_ * w_ * c_ * static_cast<int64_t>(e_.nodes.size()), [&](int64_t task) {
            // The task index decodes as (n * H + y) * per_row + chunk, and x0 is the chunk's first
            // pixel.
            const int64_t n = task / (h_ * per_row);
            const int64_t y = task / per_row % h_;
            const int64_t x0 = task % per_row * pixels_;
            const int64_t px = std::min(pixels_, w_ - x0);
            const int64_t len = px * c_;
            // The buffers live on the task's own stack, so concurrent tasks share no scratch
            // memory.
            float leaf_buffer[kFusedMaxLeaves][kChunk];
            float node_buffer[kFusedMaxNodes][kChunk];
            const float* leaf[kFusedMaxLeaves];
            for (size_t l = 0; l < e_.leaves.size(); ++l) {
                const FusedLeaf& f = e_.leaves[l];
                const auto* in = static_cast<const float*>(io.in[l]);
                switch (f.kind) {
                // A same leaf is read in place from the chunk's first element, without a copy.
                case FusedLeaf::Kind::same: leaf[l] = in + ((n * h_ + y) * w_ + x0) * c_; break;
                case FusedLeaf::Kind::per_channel: {
                    // one_image selects image 0 for every n. Each of the px pixels then gets the
                    // same C values.
                    const float* row = in + (f.one_image ? 0 : n) * c_;
                    for (int64_t p = 0; p < px; ++p) std::memcpy(leaf_buffer[l] + p * c_, row, c_ * sizeof(float));
                    leaf[l] = leaf_buffer[l];
                } break;
                case FusedLeaf::Kind::repeated: {
                    const int64_t sw = w_ / f.fx;
                    const float* row = in + ((n * (h_ / f.fy) + y / f.fy) * sw) * c_;
                    for (int64_t p = 0; p < px; ++p) {
                        // Pixel x0 + p reads source pixel (x0 + p) / fx. With fx = 2, pixels 6 and
                        // 7 both read source pixel 3.
                        std::memcpy(leaf_buffer[l] + p * c_, row + (x0 + p) / f.fx * c_, c_ * sizeof(float));
                    }
                    leaf[l] = leaf_buffer[l];
                } break;
                }
            }
            // Negative operand indexes select leaves: -1 is leaf 0 and -2 is leaf 1.
            const auto operand = [&](int32_t k) -> const float* { return k >= 0 ? node_buffer[k] : leaf[-1 - k]; };
            for (size_t k = 0; k < e_.nodes.size(); ++k) {
                const FusedNode& node = e_.nodes[k];
                // Only the last node writes into the output tensor. Earlier nodes keep their
                // results in node buffers for the nodes after them.
                float* out = k + 1 == e_.nodes.size() ? dst + ((n * h_ + y) * w_ + x0) * c_ : node_buffer[k];
                apply_form(node.form, operand(node.a), operand(node.b), out, len);
            }
        });
    }

private:
    FusedExpression e_;
    int64_t n_, c_, h_, w_;
    int64_t pixels_;  // output pixels per task
};

} // namespace

std::unique_ptr<Step> make_fused_elementwise_step(FusedExpression e, const Dims& out) {
    return std::make_unique<FusedElementwiseStep>(std::move(e), out);
}

} // namespace vorx::rt
