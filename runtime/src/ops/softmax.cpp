// Softmax along one axis of a float tensor: e^(x - max) / (sum + 1e-20), as MNN computes it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/parallel.hpp"
#include "kernels/vector_exp.hpp"
#include "ops/decoders.hpp"

namespace vorx::rt {
namespace {

// One contiguous row (the softmax axis is the innermost one), vectorised at the CPU's full
// width; the sum is kept in double.
VORX_SIMD_CLONES void softmax_row(const float* x, float* y, int64_t n) {
    // Needs n ≥ 1, because x[0] is read; SoftmaxStep returns early when the axis is empty.
    float max = x[0];
    VORX_SIMD_LOOP(reduction(max : max))
    for (int64_t i = 1; i < n; ++i) max = x[i] > max ? x[i] : max;
    VORX_SIMD_LOOP()
    for (int64_t i = 0; i < n; ++i) y[i] = kernels::vector_exp(x[i] - max);
    double sum = 0.0;
    VORX_SIMD_LOOP(reduction(+ : sum))
    for (int64_t i = 0; i < n; ++i) sum += y[i];
    // The sum is at least 1 for any finite row, so the 1e-20 matters only when that term
    // underflows or is lost.
    const float scale = 1.0f / (static_cast<float>(sum) + 1e-20f);
    VORX_SIMD_LOOP()
    for (int64_t i = 0; i < n; ++i) y[i] *= scale;
}

// Sees the data as [outer][n][inner] and normalises each of the outer × inner lines of n values.
class SoftmaxStep final : public Step {
public:
    SoftmaxStep(int64_t outer, int64_t n, int64_t inner) : outer_(outer), n_(n), inner_(inner) {}
    void run(const StepIo& io) override {
        const auto* src = static_cast<const float*>(io.in[0]);
        auto* dst = static_cast<float*>(io.out[0]);
        if (n_ == 0) return;
        // When the axis is innermost, each line is contiguous and goes to the vectorised
        // softmax_row. Otherwise the generic loop below strides by `inner_`.
        if (inner_ == 1) {
            parallel_for(outer_, outer_ * n_, [&](int64_t r) { softmax_row(src + r * n_, dst + r * n_, n_); });
            return;
        }
        parallel_for(outer_ * inner_, outer_ * inner_ * n_, [&](int64_t r) {
            // Finds lane r's first element. With outer 2, n 3, inner 4 and r = 5: 5 / 4 = 1, so
            // the base is 1 × 12 + 5 % 4 = 13, and the lane reads elements 13, 17 and 21.
            const int64_t base = r / inner_ * n_ * inner_ + r % inner_;
            const float* x = src + base;
            float* y = dst + base;
            float max = x[0];
            for (int64_t i = 1; i < n_; ++i) max = std::max(max, x[i * inner_]);
            double sum = 0.0;
            for (int64_t i = 0; i < n_; ++i) {
                const float e = kernels::vector_exp(x[i * inner_] - max);
                y[i * inner_] = e;
                sum += e;
            }
            const float scale = 1.0f / (static_cast<float>(sum) + 1e-20f);
            for (int64_t i = 0; i < n_; ++i) y[i * inner_] *= scale;
        });
    }

private:
    int64_t outer_, n_, inner_;
};

class SoftmaxOp final : public Op {
public:
    explicit SoftmaxOp(int32_t axis) : axis_(axis) {}

    Status infer(std::span<const ValueInfo* const> in, std::span<ValueInfo> out) const override {
        if (in[0]->dtype != DType::f32) return fail("Softmax needs float input");
        // A negative axis counts from the end. normalize_axis returns a negative value when the
        // axis falls outside the rank.
        if (normalize_axis(axis_, in[0]->dims.size()) < 0) return fail("Softmax axis out of range");
        out[0] = *in[0];
        out[0].data = nullptr;
        return {};
    }

    Result<std::unique_ptr<Step>> plan(const PlanArgs& args) const override {
        const Dims& x = args.in[0]->dims;
        const size_t axis = static_cast<size_t>(normalize_axis(axis_, x.size()));
        return std::unique_ptr<Step>(std::make_unique<SoftmaxStep>(
            extent_product(x, 0, axis), x[axis], extent_product(x, axis + 1, x.size())));
    }

private:
    int32_t axis_;
};

} // namespace

Decoded decode_softmax(const fb::Op& op) {
    if (auto bad = check_arity(op, 1, 1)) return std::move(*bad);
    std::optional<Decoded> error;
    // The Axis table is required; a null result means `error` holds the reason.
    const fb::Axis* p = param_of<fb::Axis>(op, true, &error);
    if (p == nullptr) return std::move(*error);
    return decoded(std::make_unique<SoftmaxOp>(p->axis()));
}

} // namespace vorx::rt
