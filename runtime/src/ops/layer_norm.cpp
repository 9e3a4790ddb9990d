// LayerNorm over the last k axes (k = the number of axes the op lists; their values are not
// read, as in MNN): y = (x - mean) * gamma / sqrt(var + epsilon) + beta, variance biased.
#include <cmath>
#include <cstring>

#include "core/parallel.hpp"
#include "ops/decoders.hpp"

namespace vorx::rt {
namespace {

class LayerNormStep final : public Step {
public:
    LayerNormStep(int64_t rows, int64_t inner, float epsilon, const std::vector<float>* gamma,
                  const std::vector<float>* beta)
        : rows_(rows), inner_(inner), epsilon_(epsilon), gamma_(gamma), beta_(beta) {}

    void run(const StepIo& io) override {
        const auto* src = static_cast<const float*>(io.in[0]);
        auto* dst = static_cast<float*>(io.out[0]);
        const int64_t n = inner_;
        // Each task normalizes one row of inner_ contiguous values, because the normalized axes
        // are the innermost ones.
        parallel_for(rows_, rows_ * n, [&](int64_t r) {
            const float* x = src + r * n;
            float* y = dst + r * n;
            // The sums accumulate in double and are rounded to float once, for the mean and again
            // for the variance.
            double sum = 0.0;
            for (int64_t i = 0; i < n; ++i) sum += x[i];
            const float mean = static_cast<float>(sum / static_cast<double>(n));
            double squares = 0.0;
            for (int64_t i = 0; i < n; ++i) {
                // The variance comes from float deviations around the rounded mean, which takes a
                // second pass. Dividing by n rather than n - 1 makes it biased.
                const float d = x[i] - mean;
                squares += static_cast<double>(d) * d;
            }
            const float var = static_cast<float>(squares / static_cast<double>(n));
            // For example, the row [1, 3] has mean 2 and variance 1, so with epsilon 1e-5 the
            // scale is about 0.999995 and y is about [-1, 1] before gamma and beta.
            const float scale = 1.0f / std::sqrt(var + epsilon_);
            if (gamma_ != nullptr) {
                const float* g = gamma_->data();
                const float* b = beta_->data();
                // The decoder requires gamma and beta to have equal counts, so beta is non-null
                // whenever gamma is. The order (x - mean) * g * scale + b fixes the float
                // rounding.
                for (int64_t i = 0; i < n; ++i) y[i] = (x[i] - mean) * g[i] * scale + b[i];
            } else {
                for (int64_t i = 0; i < n; ++i) y[i] = (x[i] - mean) * scale;
            }
        });
    }

private:
    int64_t rows_, inner_;
    float epsilon_;
    // These point into the op's own vectors, so the op must outlive the step.
    const std::vector<float>* gamma_;  // owned by the op
    const std::vector<float>* beta_;
};

class LayerNormOp final : public Op {
public:
    LayerNormOp(size_t axes, float epsilon, std::vector<float> gamma, std::vector<float> beta)
        : axes_(axes), epsilon_(epsilon), gamma_(std::move(gamma)), beta_(std::move(beta)) {}

    Status infer(std::span<const ValueInfo* const> in, std::span<ValueInfo> out) const override {
        const ValueInfo& x = *in[0];
        if (x.dtype != DType::f32) return fail("LayerNorm needs float input");
        if (x.dims.size() < axes_) return fail("LayerNorm over more axes than " + dims_text(x.dims));
        // inner is the product of the last axes_ extents. For example, [2, 3, 4] with two axes
        // gives rows of 12 and 2 rows.
        const int64_t inner = extent_product(x.dims, x.dims.size() - axes_, x.dims.size());
        if (inner == 0) return fail("LayerNorm over an empty axis");
        // Gamma, when present, needs one value per element of a row. Beta matches it because the
        // decoder checks the counts.
        if (!gamma_.empty() && static_cast<int64_t>(gamma_.size()) != inner) {
            return fail("LayerNorm has " + std::to_string(gamma_.size()) + " scales for rows of " + std::to_string(inner));
        }
        out[0] = x;
        // The output keeps the input's shape and dtype but drops any constant values, so later ops
        // do not see them as known while planning.
        out[0].data = nullptr;
        return {};
    }

    Result<std::unique_ptr<Step>> plan(const PlanArgs& args) const override {
        const Dims& x = args.in[0]->dims;
        const int64_t inner = extent_product(x, x.size() - axes_, x.size());
        // The row count is count / inner. infer has already refused inner 0.
        return std::unique_ptr<Step>(std::make_unique<LayerNormStep>(
            args.in[0]->count() / inner, inner, epsilon_, gamma_.empty() ? nullptr : &gamma_,
            beta_.empty() ? nullptr : &beta_));
    }

private:
    size_t axes_;
    float epsilon_;
    std::vector<float> gamma_, beta_;
};

// An absent vector gives an empty one, which means no affine part.
std::vector<float> flushed(const flatbuffers::Vector<float>* v) {
    std::vector<float> out;
    if (v == nullptr) return out;
    out.resize(v->size());
    if (!out.empty()) std::memcpy(out.data(), v->data(), out.size() * sizeof(float));
    for (float& f : out) {
        // Subnormal values become zero with the same sign, and every other value is kept as it is.
        if (std::fpclassify(f) == FP_SUBNORMAL) f = std::copysign(0.0f, f);
    }
    return out;
}

} // namespace

Decoded decode_layer_norm(const fb::Op& op) {
    if (auto bad = check_arity(op, 1, 1)) return std::move(*bad);
    std::optional<Decoded> error;
    const fb::LayerNorm* p = param_of<fb::LayerNorm>(op, true, &error);
    if (p == nullptr) return std::move(*error);
    if (p->group() != 1) return unsupported("grouped LayerNorm");
    if (p->use_rms_norm()) return unsupported("RMS LayerNorm");
    if (p->external() != nullptr) return unsupported("LayerNorm parameters in an external file");
    const size_t axes = p->axis() ? p->axis()->size() : 0;
    if (axes == 0 || axes > kMaxRank) return invalid("LayerNorm over " + std::to_string(axes) + " axes");
    std::vector<float> gamma = flushed(p->gamma());
    std::vector<float> beta = flushed(p->beta());
    // Both vectors empty means plain normalization. Both nonempty lets the step read beta whenever
    // gamma is set.
    if (gamma.size() != beta.size()) return invalid("LayerNorm scale and shift counts differ");
    return decoded(std::make_unique<LayerNormOp>(axes, p->epsilon(), std::move(gamma), std::move(beta)));
}

} // namespace vorx::rt
