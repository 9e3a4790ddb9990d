// Squeeze: removes the listed axes, each of extent 1 (all axes of extent 1 when none are
// listed).
#include "ops/decoders.hpp"

namespace vorx::rt {
namespace {

// Only the extents change; the output copies every other field of the input.
class SqueezeOp final : public Op {
public:
    explicit SqueezeOp(Dims axes) : axes_(std::move(axes)) {}
    OpKind kind() const override { return OpKind::view; }

    Status infer(std::span<const ValueInfo* const> in, std::span<ValueInfo> out) const override {
        const ValueInfo& x = *in[0];
        std::vector<bool> remove(x.dims.size(), false);
        // With no listed axes, every extent of 1 goes, so {1, 3, 1, 2} becomes {3, 2}.
        if (axes_.empty()) {
            for (size_t i = 0; i < x.dims.size(); ++i) remove[i] = x.dims[i] == 1;
        }
        // Listed axes may be negative. Listing one axis twice sets the same flag, so it is removed
        // once and is not an error.
        for (const int32_t a : axes_) {
            const int32_t axis = normalize_axis(a, x.dims.size());
            if (axis < 0) return fail("Squeeze axis " + std::to_string(a) + " out of range");
            // A listed axis whose extent is not 1 is an error, not skipped.
            if (x.dims[axis] != 1) return fail("Squeeze of axis " + std::to_string(a) + " of " + dims_text(x.dims));
            remove[axis] = true;
        }
        Dims dims;
        for (size_t i = 0; i < x.dims.size(); ++i) {
            if (!remove[i]) dims.push_back(x.dims[i]);
        }
        out[0] = x;
        out[0].dims = std::move(dims);
        return {};
    }

private:
    Dims axes_;
};

} // namespace

Decoded decode_squeeze(const fb::Op& op) {
    if (auto bad = check_arity(op, 1, 1)) return std::move(*bad);
    std::optional<Decoded> error;
    const fb::SqueezeParam* p = param_of<fb::SqueezeParam>(op, false, &error);
    if (error) return std::move(*error);
    // A missing parameter table means no listed axes, so every axis of extent 1 is removed.
    return decoded(std::make_unique<SqueezeOp>(p != nullptr ? int_vector(p->squeeze_dims()) : Dims{}));
}

} // namespace vorx::rt
