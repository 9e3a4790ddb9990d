// The fused channel concatenation: per task one output row, per pixel each input's channels
// copied from its own (or its repeated) pixel.
#include "ops/fused_concat.hpp"

#include <algorithm>
#include <cstring>

#include "core/parallel.hpp"

namespace vorx::rt {
namespace {

class FusedConcatStep final : public Step {
public:
    FusedConcatStep(std::vector<FusedLeaf> parts, std::vector<int32_t> channels, const Dims& out)
        : parts_(std::move(parts)), channels_(std::move(channels)), n_(out[0]), c_(out[1]), h_(out[2]), w_(out[3]) {}

    void run(const StepIo& io) override {
        auto* dst = static_cast<float*>(io.out[0]);
        // There is one task per output row, that is, per pair (n, y). The row index splits as n =
        // row / H and y = row % H.
        parallel_for(n_ * h_, n_ * h_ * w_ * c_, [&](int64_t row) {
            const int64_t n = row / h_, y = row % h_;
            // In NHWC an output row is contiguous, so row r starts at r * W * C floats.
            float* out = dst + row * w_ * c_;
            int64_t offset = 0;
            for (size_t i = 0; i < parts_.size(); ++i) {
                const FusedLeaf& f = parts_[i];
                const int64_t ci = channels_[i];
                const auto* in = static_cast<const float*>(io.in[i]);
                const int64_t sw = w_ / f.fx;
                // A repeated input has width sw = W / fx and reads source row y / fy. A same input
                // has fx = fy = 1 and reads row y itself. For example, H = 40, fy = 2 and y = 13
                // read source row 6 of image n's 20 rows.
                const float* src = in + ((n * (h_ / f.fy) + y / f.fy) * sw) * ci;
                for (int64_t x = 0; x < w_; ++x) {
                    // Each input fills channels [offset, offset + C_i) of every pixel, so the
                    // order of the inputs sets the order of the output channels.
                    std::memcpy(out + x * c_ + offset, src + x / f.fx * ci, static_cast<size_t>(ci) * sizeof(float));
                }
                offset += ci;
            }
        });
    }

private:
    std::vector<FusedLeaf> parts_;
    std::vector<int32_t> channels_;
    int64_t n_, c_, h_, w_;
};

} // namespace

std::unique_ptr<Step> make_fused_concat_step(std::vector<FusedLeaf> parts, std::vector<int32_t> channels,
                                             const Dims& out) {
    return std::make_unique<FusedConcatStep>(std::move(parts), std::move(channels), out);
}

} // namespace vorx::rt
