// Reshape: the same elements in row-major order under new extents, given by the op or by an
// int32 shape input. An entry 0 keeps the input extent at that position; one entry -1 takes
// whatever the element count leaves.
#include "ops/decoders.hpp"

namespace vorx::rt {
namespace {

// Only the extents change. The output copies every other field of the input, and no step is
// planned here.
class ReshapeOp final : public Op {
public:
    explicit ReshapeOp(Dims target) : target_(std::move(target)) {}
    OpKind kind() const override { return OpKind::view; }

    Status infer(std::span<const ValueInfo* const> in, std::span<ValueInfo> out) const override {
        const ValueInfo& x = *in[0];
        Dims shape = target_;
        // A second input replaces the op's own target shape entirely. Its values must already be
        // known while planning.
        if (in.size() == 2) {
            const ValueInfo& s = *in[1];
            if (s.data == nullptr) return fail("Reshape shape is not known while planning");
            if (s.dtype != DType::i32 || s.dims.size() > 1) return fail("Reshape shape must be an int32 vector");
            shape.assign(s.values<int32_t>(), s.values<int32_t>() + s.count());
        }
        if (shape.size() > kMaxRank) return fail("Reshape to rank " + std::to_string(shape.size()));
        int64_t known = 1;
        int32_t infer_at = -1;
        for (size_t i = 0; i < shape.size(); ++i) {
            // A 0 copies the input extent at the same position. For example, input {2, 3, 4} with
            // shape {0, -1} gives {2, 12}.
            if (shape[i] == 0) {
                if (i >= x.dims.size()) return fail("Reshape copies a missing extent");
                shape[i] = x.dims[i];
            } else if (shape[i] == -1) {
                if (infer_at >= 0) return fail("Reshape with two inferred extents");
                infer_at = static_cast<int32_t>(i);
                continue;
            } else if (shape[i] < 0) {
                return fail("Reshape extent " + std::to_string(shape[i]));
            }
            // `known` is the product of every extent except the -1 entry. It is checked after each
            // multiply, so it stops at kMaxElements before it can overflow.
            known *= shape[i];
            if (known > kMaxElements) return fail("Reshape too large");
        }
        const int64_t count = x.count();
        if (infer_at >= 0) {
            // When some listed extent is 0, the -1 entry becomes 0 too. The count check below then
            // passes only for an empty input.
            if (known == 0) {
                shape[infer_at] = 0;
            } else {
                // The inferred extent is what the count leaves: 24 elements with the others
                // multiplying to 6 give 4. Ten elements over a product of 4 fail.
                if (count % known != 0) return fail("cannot reshape " + dims_text(x.dims) + " to " + dims_text(shape));
                shape[infer_at] = static_cast<int32_t>(count / known);
            }
        }
        // This catches shapes without -1 whose product differs from the input's count, such as {2,
        // 3, 4} to {5, 5}.
        if (element_count(shape) != count) {
            return fail("cannot reshape " + dims_text(x.dims) + " to " + dims_text(shape));
        }
        out[0] = x;
        out[0].dims = std::move(shape);
        return {};
    }

private:
    Dims target_;
};

} // namespace

Decoded decode_reshape(const fb::Op& op) {
    if (auto bad = check_arity(op, 1, 2)) return std::move(*bad);
    std::optional<Decoded> error;
    const fb::Reshape* p = param_of<fb::Reshape>(op, false, &error);
    if (error) return std::move(*error);
    // Only NCHW dimension order is accepted; an absent table counts as NCHW.
    if (p != nullptr && p->dim_type() != static_cast<int8_t>(Format::nchw)) {
        return unsupported("Reshape in dimension order " + std::to_string(p->dim_type()));
    }
    // With a shape input the op's own dims may be absent, leaving `target_` empty until the input
    // replaces it.
    if (input_count(op) == 1 && (p == nullptr || p->dims() == nullptr)) return invalid("Reshape without a shape");
    return decoded(std::make_unique<ReshapeOp>(p != nullptr ? int_vector(p->dims()) : Dims{}));
}

} // namespace vorx::rt
