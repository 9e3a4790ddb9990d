// Permute: transposes a tensor; output axis i is input axis dims[i] (reversed when no order
// is given).
#include "ops/decoders.hpp"
#include "ops/layout.hpp"

namespace vorx::rt {
namespace {

// Holds the axis order as decoded, which may be empty; infer() and plan() both resolve it against
// the input's rank through order_for().
class PermuteOp final : public Op {
public:
    explicit PermuteOp(Dims order) : order_(std::move(order)) {}

    // The order for an input of this rank, or empty when it does not fit.
    std::vector<size_t> order_for(size_t rank) const {
        std::vector<size_t> order(rank);
        if (order_.empty()) {
            // With no order given, the axes are reversed: rank 3 gives {2, 1, 0}.
            for (size_t i = 0; i < rank; ++i) order[i] = rank - 1 - i;
            return order;
        }
        // A non-empty order must name every axis exactly once. A wrong length, an axis outside [0,
        // rank), or a repeat such as {0, 0, 1} yields an empty vector, which infer() reports as a
        // failure.
        if (order_.size() != rank) return {};
        std::vector<bool> seen(rank, false);
        for (size_t i = 0; i < rank; ++i) {
            const int32_t a = order_[i];
            if (a < 0 || static_cast<size_t>(a) >= rank || seen[a]) return {};
            seen[a] = true;
            order[i] = static_cast<size_t>(a);
        }
        return order;
    }

    Status infer(std::span<const ValueInfo* const> in, std::span<ValueInfo> out) const override {
        const ValueInfo& x = *in[0];
        const std::vector<size_t> order = order_for(x.dims.size());
        if (order.size() != x.dims.size()) return fail("Permute order " + dims_text(order_) + " does not fit " + dims_text(x.dims));
        out[0] = x;
        // The output's elements are never known while planning, even when the input's are.
        out[0].data = nullptr;
        for (size_t i = 0; i < order.size(); ++i) out[0].dims[i] = x.dims[order[i]];
        return {};
    }

    Result<std::unique_ptr<Step>> plan(const PlanArgs& args) const override {
        const Dims& x = args.in[0]->dims;
        const Dims& y = args.out[0].dims;
        // The result is indexed without a check, so plan() depends on infer() having accepted
        // these same input extents.
        const std::vector<size_t> order = order_for(x.size());
        const std::vector<int64_t> src = logical_strides(x, Layout::plain);
        const std::vector<int64_t> dst = logical_strides(y, Layout::plain);
        Walk<2> walk;
        // Each output axis in turn, outermost first, pairs the dense output stride with the input
        // stride of the axis it came from. For x [2,3] and order {1,0}, y is [3,2]: axis 0 adds
        // extent 3 with strides {2, 1} and axis 1 adds extent 2 with {1, 3}.
        for (size_t i = 0; i < y.size(); ++i) walk.add(y[i], {dst[i], src[order[i]]});
        walk.collapse();
        return std::unique_ptr<Step>(std::make_unique<WalkCopyStep>(std::move(walk)));
    }

private:
    Dims order_;
};

} // namespace

Decoded decode_permute(const fb::Op& op) {
    if (auto bad = check_arity(op, 1, 1)) return std::move(*bad);
    std::optional<Decoded> error;
    const fb::Permute* p = param_of<fb::Permute>(op, true, &error);
    // The parameter table is required here, so a null pointer means `error` has been set.
    if (p == nullptr) return std::move(*error);
    return decoded(std::make_unique<PermuteOp>(int_vector(p->dims())));
}

} // namespace vorx::rt
