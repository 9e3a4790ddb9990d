// UnaryOp: element-wise hard-swish, sigmoid and SiLU on float32 tensors.
#include <algorithm>
#include <cmath>

#include "ops/decoders.hpp"
#include "ops/elementwise.hpp"

namespace vorx::rt {
namespace {

enum class UnaryKind : int32_t { sigmoid = 29, hard_swish = 31, silu = 34 };

inline float hard_swish(float x) { return x * std::min(std::max(x + 3.0f, 0.0f), 6.0f) / 6.0f; }
inline float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }
inline float silu(float x) { return x / (1.0f + std::exp(-x)); }

class UnaryStep final : public Step {
public:
    UnaryStep(UnaryKind kind, int64_t count) : kind_(kind), count_(count) {}
    void run(const StepIo& io) override {
        const auto* in = static_cast<const float*>(io.in[0]);
        auto* out = static_cast<float*>(io.out[0]);
        switch (kind_) {
        case UnaryKind::sigmoid: map_elements(in, out, count_, sigmoid); break;
        case UnaryKind::hard_swish: map_elements(in, out, count_, hard_swish); break;
        case UnaryKind::silu: map_elements(in, out, count_, silu); break;
        }
    }

private:
    UnaryKind kind_;
    int64_t count_;
};

class UnaryOp final : public Op {
public:
    explicit UnaryOp(UnaryKind kind) : kind_(kind) {}
    LayoutRule layout_rule() const override { return LayoutRule::elementwise; }

    Status infer(std::span<const ValueInfo* const> in, std::span<ValueInfo> out) const override {
        if (in[0]->dtype != DType::f32) return fail("UnaryOp needs float input");
        out[0] = *in[0];
        out[0].data = nullptr;
        return {};
    }

    Result<std::unique_ptr<Step>> plan(const PlanArgs& args) const override {
        return std::unique_ptr<Step>(std::make_unique<UnaryStep>(kind_, args.out[0].count()));
    }

    std::vector<kernels::PostOp> as_post_ops(std::span<const ValueInfo* const>, size_t) const override {
        using K = kernels::PostOp::Kind;
        switch (kind_) {
        case UnaryKind::sigmoid: return {{K::Sigmoid, 0.0f, 0.0f}};
        case UnaryKind::hard_swish: return {{K::HardSwish, 0.0f, 0.0f}};
        case UnaryKind::silu: return {{K::Swish, 0.0f, 0.0f}};
        }
        return {};
    }

private:
    UnaryKind kind_;
};

} // namespace

Decoded decode_unary_op(const fb::Op& op) {
    if (auto bad = check_arity(op, 1, 1)) return std::move(*bad);
    std::optional<Decoded> error;
    const fb::UnaryOp* p = param_of<fb::UnaryOp>(op, true, &error);
    if (p == nullptr) return std::move(*error);
    switch (static_cast<UnaryKind>(p->op_type())) {
    case UnaryKind::sigmoid:
    case UnaryKind::hard_swish:
    case UnaryKind::silu: return decoded(std::make_unique<UnaryOp>(static_cast<UnaryKind>(p->op_type())));
    }
    return unsupported("UnaryOp operation " + std::to_string(p->op_type()));
}

} // namespace vorx::rt
