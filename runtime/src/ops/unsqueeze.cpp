// Unsqueeze: inserts axes of extent 1 at the listed positions of the output.
#include "ops/decoders.hpp"

namespace vorx::rt {
namespace {

class UnsqueezeOp final : public Op {
public:
    explicit UnsqueezeOp(Dims axes) : axes_(std::move(axes)) {}
    OpKind kind() const override { return OpKind::view; }

    Status infer(std::span<const ValueInfo* const> in, std::span<ValueInfo> out) const override {
        const ValueInfo& x = *in[0];
        // Axis positions index the output, so they are normalised against the output rank, not the
        // input's.
        const size_t rank = x.dims.size() + axes_.size();
        if (rank > kMaxRank) return fail("Unsqueeze to rank " + std::to_string(rank));
        std::vector<bool> inserted(rank, false);
        for (const int32_t a : axes_) {
            // Input {3, 4} with axes {0, -1} gives rank 4 and marks positions 0 and 3, so the
            // result is {1, 3, 4, 1}.
            const int32_t axis = normalize_axis(a, rank);
            // Unlike Squeeze, a position listed twice is an error.
            if (axis < 0 || inserted[axis]) return fail("Unsqueeze axis " + std::to_string(a) + " invalid");
            inserted[axis] = true;
        }
        Dims dims;
        size_t next = 0;
        // Exactly `axes_.size()` positions are marked, so `next` consumes each input extent once
        // and never passes the input rank.
        for (size_t i = 0; i < rank; ++i) dims.push_back(inserted[i] ? 1 : x.dims[next++]);
        out[0] = x;
        out[0].dims = std::move(dims);
        return {};
    }

private:
    Dims axes_;
};

} // namespace

Decoded decode_unsqueeze(const fb::Op& op) {
    if (auto bad = check_arity(op, 1, 1)) return std::move(*bad);
    std::optional<Decoded> error;
    // The table is required: Unsqueeze always takes its positions from `squeeze_dims`.
    const fb::SqueezeParam* p = param_of<fb::SqueezeParam>(op, true, &error);
    if (p == nullptr) return std::move(*error);
    return decoded(std::make_unique<UnsqueezeOp>(int_vector(p->squeeze_dims())));
}

} // namespace vorx::rt
