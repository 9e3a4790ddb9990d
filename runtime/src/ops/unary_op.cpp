// UnaryOp: element-wise hard-swish, sigmoid and SiLU on float32 tensors.
#include <algorithm>
#include <cmath>

#include "kernels/vector_exp.hpp"
#include "ops/decoders.hpp"
#include "ops/elementwise.hpp"

namespace vorx::rt {
namespace {

// The values are the model's UnaryOp operation numbers; the decoder accepts only these three.
enum class UnaryKind : int32_t { sigmoid = 29, hard_swish = 31, silu = 34 };

// One chunk of values, vectorised at the CPU's full width.
VORX_SIMD_CLONES void unary_values(UnaryKind kind, const float* in, float* out, int64_t n) {
    using kernels::vector_exp;
    switch (kind) {
    case UnaryKind::sigmoid:
        VORX_SIMD_LOOP()
        for (int64_t i = 0; i < n; ++i) out[i] = 1.0f / (1.0f + vector_exp(-in[i]));
        break;
    case UnaryKind::hard_swish:
        VORX_SIMD_LOOP()
        for (int64_t i = 0; i < n; ++i) out[i] = in[i] * std::min(std::max(in[i] + 3.0f, 0.0f), 6.0f) / 6.0f;
        break;
    case UnaryKind::silu:
        VORX_SIMD_LOOP()
        for (int64_t i = 0; i < n; ++i) out[i] = in[i] / (1.0f + vector_exp(-in[i]));
        break;
    }
}

class UnaryStep final : public Step {
public:
    UnaryStep(UnaryKind kind, int64_t count) : kind_(kind), count_(count) {}
    void run(const StepIo& io) override {
        const auto* in = static_cast<const float*>(io.in[0]);
        auto* out = static_cast<float*>(io.out[0]);
        constexpr int64_t kChunk = 1 << 14;
        // Rounds up to whole chunks. Forty thousand values make 3 chunks, the last holding 40000 −
        // 32768 = 7232; a count of 0 makes no chunks.
        const int64_t chunks = (count_ + kChunk - 1) / kChunk;
        parallel_for(chunks, count_, [&](int64_t c) {
            // The last chunk is cut short by the min, so no chunk reads past `count_`.
            unary_values(kind_, in + c * kChunk, out + c * kChunk, std::min(kChunk, count_ - c * kChunk));
        });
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

    // Lets the activation fold into the kernel before it as one post-op. SiLU maps to Swish, and
    // the two float bounds go unused as zero.
    std::vector<kernels::PostOp> as_post_ops(std::span<const ValueInfo* const>, size_t) const override {
        using K = kernels::PostOp::Kind;
        switch (kind_) {
        case UnaryKind::sigmoid: return {{K::Sigmoid, 0.0f, 0.0f}};
        case UnaryKind::hard_swish: return {{K::HardSwish, 0.0f, 0.0f}};
        case UnaryKind::silu: return {{K::Swish, 0.0f, 0.0f}};
        }
        // Reached only for a kind outside the three enumerators.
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
    // Any op_type converts to the enum. Values that are not one of the three cases fall through to
    // the unsupported message.
    switch (static_cast<UnaryKind>(p->op_type())) {
    case UnaryKind::sigmoid:
    case UnaryKind::hard_swish:
    case UnaryKind::silu: return decoded(std::make_unique<UnaryOp>(static_cast<UnaryKind>(p->op_type())));
    }
    return unsupported("UnaryOp operation " + std::to_string(p->op_type()));
}

} // namespace vorx::rt
