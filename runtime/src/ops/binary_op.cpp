// BinaryOp: element-wise arithmetic of two tensors with numpy broadcasting, on float32 or
// int32 elements (the int32 form is the shape arithmetic of converted models), optionally
// followed by a ReLU.
#include <algorithm>
#include <cstring>

#include "ops/decoders.hpp"
#include "ops/elementwise.hpp"

namespace vorx::rt {
namespace {

// The numeric values are the op_type codes that decode_binary_op casts straight into this enum
// after known_kind accepts them; codes 4 to 6 and anything above 9 have no enumerator.
enum class BinaryKind : int32_t { add = 0, sub = 1, mul = 2, div = 3, real_div = 7, minimum = 8, maximum = 9 };

// Casting any int32 into the enum is allowed because its underlying type is fixed, so an unlisted
// code such as 5 matches no case and falls through to false.
bool known_kind(int32_t v) {
    switch (static_cast<BinaryKind>(v)) {
    case BinaryKind::add:
    case BinaryKind::sub:
    case BinaryKind::mul:
    case BinaryKind::div:
    case BinaryKind::real_div:
    case BinaryKind::minimum:
    case BinaryKind::maximum: return true;
    }
    return false;
}

// Int32 arithmetic wraps around, as two's complement hardware does, instead of overflowing.
int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// kRelu is a template parameter, so the clamp in finish is chosen at compile time rather than
// tested per element. For int32 the div cases write nothing, because infer refuses int32 division
// before any step is planned.
template <class T, bool kRelu> void run_kind(BinaryKind kind, const Walk<3>& w, const T* a, const T* b, T* o) {
    const auto finish = [](T v) {
        if constexpr (kRelu) return std::max(v, T(0));
        else return v;
    };
    switch (kind) {
    case BinaryKind::add:
        // The int32 form adds in int64 so the sum is exact before wrap keeps its low 32 bits; for
        // example INT32_MAX + 1 = 2147483648 becomes INT32_MIN.
        if constexpr (std::is_same_v<T, float>) map_broadcast(w, a, b, o, [&](T x, T y) { return finish(x + y); });
        else map_broadcast(w, a, b, o, [&](T x, T y) { return finish(wrap(int64_t{x} + y)); });
        break;
    case BinaryKind::sub:
        if constexpr (std::is_same_v<T, float>) map_broadcast(w, a, b, o, [&](T x, T y) { return finish(x - y); });
        else map_broadcast(w, a, b, o, [&](T x, T y) { return finish(wrap(int64_t{x} - y)); });
        break;
    case BinaryKind::mul:
        if constexpr (std::is_same_v<T, float>) map_broadcast(w, a, b, o, [&](T x, T y) { return finish(x * y); });
        else map_broadcast(w, a, b, o, [&](T x, T y) { return finish(wrap(int64_t{x} * y)); });
        break;
    case BinaryKind::div:
    case BinaryKind::real_div:
        if constexpr (std::is_same_v<T, float>) map_broadcast(w, a, b, o, [&](T x, T y) { return finish(x / y); });
        break;
    case BinaryKind::minimum: map_broadcast(w, a, b, o, [&](T x, T y) { return finish(std::min(x, y)); }); break;
    case BinaryKind::maximum: map_broadcast(w, a, b, o, [&](T x, T y) { return finish(std::max(x, y)); }); break;
    }
}

// Reinterprets the untyped buffers as T, with in[0] and in[1] as the operands and out[0] as the
// result, and picks the ReLU or plain instantiation once per call.
template <class T> void run_typed(BinaryKind kind, bool relu, const Walk<3>& w, const StepIo& io) {
    const auto* a = static_cast<const T*>(io.in[0]);
    const auto* b = static_cast<const T*>(io.in[1]);
    auto* o = static_cast<T*>(io.out[0]);
    if (relu) run_kind<T, true>(kind, w, a, b, o);
    else run_kind<T, false>(kind, w, a, b, o);
}

// Holds what plan computed: the operation, the ReLU flag, the element type and the three-way walk
// over the output and both inputs.
class BinaryStep final : public Step {
public:
    BinaryStep(BinaryKind kind, bool relu, DType dtype, Walk<3> walk)
        : kind_(kind), relu_(relu), dtype_(dtype), walk_(std::move(walk)) {}
    void run(const StepIo& io) override {
        // Every dtype other than f32 runs as int32.
        if (dtype_ == DType::f32) run_typed<float>(kind_, relu_, walk_, io);
        else run_typed<int32_t>(kind_, relu_, walk_, io);
    }

private:
    BinaryKind kind_;
    bool relu_;
    DType dtype_;
    Walk<3> walk_;
};

class BinaryOp final : public Op {
public:
    BinaryOp(BinaryKind kind, bool relu) : kind_(kind), relu_(relu) {}
    LayoutRule layout_rule() const override { return LayoutRule::elementwise; }

    // Both inputs must share a dtype and their shapes must broadcast together. The output takes
    // the format of the input with more dimensions, or a's format on a tie; for example, a [4] and
    // b [1,3,1,4] give b's format.
    Status infer(std::span<const ValueInfo* const> in, std::span<ValueInfo> out) const override {
        const ValueInfo& a = *in[0];
        const ValueInfo& b = *in[1];
        if (a.dtype != b.dtype) return fail("inputs of different element types");
        if (a.dtype == DType::i32 && (kind_ == BinaryKind::div || kind_ == BinaryKind::real_div)) {
            return fail("int32 division is not supported");
        }
        VORX_TRY_ASSIGN(Dims dims, broadcast_dims(a.dims, b.dims));
        out[0].dtype = a.dtype;
        out[0].dims = std::move(dims);
        out[0].format = b.dims.size() > a.dims.size() ? b.format : a.format;
        return {};
    }

    // The walk pairs the planned output extents with the layouts chosen for the output and each
    // input. The dtype comes from in[0] alone, since infer already required both inputs to match.
    Result<std::unique_ptr<Step>> plan(const PlanArgs& args) const override {
        Walk<3> walk = broadcast_walk(args.out[0].dims, args.out_layout, args.in[0]->dims, args.in_layout[0],
                                      args.in[1]->dims, args.in_layout[1]);
        return std::unique_ptr<Step>(std::make_unique<BinaryStep>(kind_, relu_, args.in[0]->dtype, std::move(walk)));
    }

    // Only float32 has a BinaryForm. The switch covers every enumerator, so the initial K::add is
    // always overwritten, and div and real_div both become K::div.
    std::optional<BinaryForm> binary_form(DType dtype) const override {
        if (dtype != DType::f32) return std::nullopt;
        using K = BinaryForm::Kind;
        K kind = K::add;
        switch (kind_) {
        case BinaryKind::add: kind = K::add; break;
        case BinaryKind::sub: kind = K::sub; break;
        case BinaryKind::mul: kind = K::mul; break;
        case BinaryKind::div:
        case BinaryKind::real_div: kind = K::div; break;
        case BinaryKind::minimum: kind = K::minimum; break;
        case BinaryKind::maximum: kind = K::maximum; break;
        }
        return BinaryForm{kind, relu_};
    }

    // x*s, x+s, x-s and s-x with a one-element float constant s are the affine post-op
    // alpha*x + beta, exactly (the product or the sum is rounded once either way).
    std::vector<kernels::PostOp> as_post_ops(std::span<const ValueInfo* const> in, size_t from) const override {
        // from must be 0 or 1 and selects the operand that must be passed as null; c is the other
        // operand, which must be present.
        const ValueInfo* c = in[1 - from];
        // Only a float32 constant with exactly one element and rank at most 4 qualifies; in every
        // other case the result is an empty chain.
        if (c == nullptr || in[from] != nullptr || c->dtype != DType::f32 || c->count() != 1 || c->dims.size() > 4) {
            return {};
        }
        float s = 0.0f;
        // memcpy reads the single float from the untyped data pointer without assuming its
        // alignment.
        std::memcpy(&s, c->data, sizeof s);
        using K = kernels::PostOp::Kind;
        std::vector<kernels::PostOp> ops;
        switch (kind_) {
        case BinaryKind::mul: ops.push_back({K::Linear, s, 0.0f}); break;
        case BinaryKind::add: ops.push_back({K::Linear, 1.0f, s}); break;
        // With from == 0 the expression is x - s, giving 1*x + (-s); with from == 1 it is s - x,
        // giving -1*x + s. For s = 2 and x = 5 these yield 3 and -3.
        case BinaryKind::sub: ops.push_back(from == 0 ? kernels::PostOp{K::Linear, 1.0f, -s} : kernels::PostOp{K::Linear, -1.0f, s}); break;
        // div, minimum and maximum have no affine form, so they produce no post-ops.
        default: return {};
        }
        // The ReLU comes after the linear step, so it clamps the affine result, in the same order
        // as finish in run_kind.
        if (relu_) ops.push_back({K::Relu, 0.0f, 0.0f});
        return ops;
    }

private:
    BinaryKind kind_;
    bool relu_;
};

} // namespace

// The op needs exactly two inputs and its parameter table. Only activation codes 0 and 1 are
// accepted, and 1 turns on the fused ReLU.
Decoded decode_binary_op(const fb::Op& op) {
    if (auto bad = check_arity(op, 2, 2)) return std::move(*bad);
    std::optional<Decoded> error;
    const fb::BinaryOp* p = param_of<fb::BinaryOp>(op, true, &error);
    if (p == nullptr) return std::move(*error);
    if (!known_kind(p->op_type())) return unsupported("BinaryOp operation " + std::to_string(p->op_type()));
    if (p->activation_type() != 0 && p->activation_type() != 1) {
        return unsupported("BinaryOp activation " + std::to_string(p->activation_type()));
    }
    return decoded(std::make_unique<BinaryOp>(static_cast<BinaryKind>(p->op_type()), p->activation_type() == 1));
}

} // namespace vorx::rt
