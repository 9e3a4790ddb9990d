// ReLU6: the clamp min(max(x, lo), hi) on float32 tensors (MNN uses it for any clip; the
// converted hard-sigmoid ends in a clamp to [0, 1]).
#include <algorithm>

#include "ops/decoders.hpp"
#include "ops/elementwise.hpp"

namespace vorx::rt {
namespace {

// Clamps `count_` floats from input 0 into output 0, using bounds fixed when the op is planned.
class ClampStep final : public Step {
public:
    ClampStep(float lo, float hi, int64_t count) : lo_(lo), hi_(hi), count_(count) {}
    void run(const StepIo& io) override {
        // Copying the bounds into locals lets the lambda capture plain floats by value.
        const float lo = lo_, hi = hi_;
        // If lo exceeds hi, every result is hi. A NaN input comes out as NaN, because both
        // comparisons are false.
        map_elements(static_cast<const float*>(io.in[0]), static_cast<float*>(io.out[0]), count_,
                     [lo, hi](float x) { return std::min(std::max(x, lo), hi); });
    }

private:
    float lo_, hi_;
    int64_t count_;
};

class Relu6Op final : public Op {
public:
    Relu6Op(float lo, float hi) : lo_(lo), hi_(hi) {}
    LayoutRule layout_rule() const override { return LayoutRule::elementwise; }

    Status infer(std::span<const ValueInfo* const> in, std::span<ValueInfo> out) const override {
        if (in[0]->dtype != DType::f32) return fail("ReLU6 needs float input");
        // The output keeps the input's dtype, extents and format, but drops `data` so no constant
        // value is carried over from the input.
        out[0] = *in[0];
        out[0].data = nullptr;
        return {};
    }

    Result<std::unique_ptr<Step>> plan(const PlanArgs& args) const override {
        return std::unique_ptr<Step>(std::make_unique<ClampStep>(lo_, hi_, args.out[0].count()));
    }

    // Lets the clamp fold into the kernel before it as one Clip post-op with the same bounds.
    std::vector<kernels::PostOp> as_post_ops(std::span<const ValueInfo* const>, size_t) const override {
        return {{kernels::PostOp::Kind::Clip, lo_, hi_}};
    }

private:
    float lo_, hi_;
};

} // namespace

Decoded decode_relu6(const fb::Op& op) {
    if (auto bad = check_arity(op, 1, 1)) return std::move(*bad);
    std::optional<Decoded> error;
    const fb::Relu6* p = param_of<fb::Relu6>(op, false, &error);
    if (error) return std::move(*error);
    // The parameter table is optional. Without one the bounds default to [0, 6]; a table that
    // fails to load is reported through `error`.
    return decoded(std::make_unique<Relu6Op>(p ? p->min_value() : 0.0f, p ? p->max_value() : 6.0f));
}

} // namespace vorx::rt
