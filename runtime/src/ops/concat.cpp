// Concat: joins tensors of one element type along an axis; all inputs and the output share
// one storage layout (4-D NHWC data is joined without leaving NHWC).
#include "ops/decoders.hpp"
#include "ops/layout.hpp"

namespace vorx::rt {
namespace {

// Copies each input into its own slice of the output; walk i is paired with io.in[i], so walks and
// inputs must be in the same order.
class ConcatStep final : public Step {
public:
    explicit ConcatStep(std::vector<Walk<2>> walks) : walks_(std::move(walks)) {}
    void run(const StepIo& io) override {
        for (size_t i = 0; i < walks_.size(); ++i) walk_copy(walks_[i], io.in[i], io.out[0]);
    }

private:
    std::vector<Walk<2>> walks_;  // one per input
};

class ConcatOp final : public Op {
public:
    explicit ConcatOp(int32_t axis) : axis_(axis) {}
    LayoutRule layout_rule() const override { return LayoutRule::uniform; }
    std::optional<int32_t> concat_axis() const override { return axis_; }

    // The axis is normalised against the first input's rank. Every input must match that input's
    // dtype, rank and every extent except the axis, and the output axis is the sum; for example,
    // [1,3,8,8] and [1,5,8,8] on axis 1 give [1,8,8,8].
    Status infer(std::span<const ValueInfo* const> in, std::span<ValueInfo> out) const override {
        const ValueInfo& first = *in[0];
        const int32_t axis = normalize_axis(axis_, first.dims.size());
        if (axis < 0) return fail("axis " + std::to_string(axis_) + " out of range");
        Dims dims = first.dims;
        int64_t total = 0;
        for (const ValueInfo* x : in) {
            if (x->dtype != first.dtype || x->dims.size() != dims.size()) return fail("inputs do not match");
            for (size_t d = 0; d < dims.size(); ++d) {
                if (d != static_cast<size_t>(axis) && x->dims[d] != dims[d]) {
                    return fail("input " + dims_text(x->dims) + " does not fit " + dims_text(first.dims));
                }
            }
            // The sum is kept in int64, so even 65536 inputs of INT32_MAX extent cannot overflow
            // before the INT32_MAX check.
            total += x->dims[axis];
        }
        if (total > INT32_MAX) return fail("concatenation too long");
        dims[axis] = static_cast<int32_t>(total);
        out[0].dtype = first.dtype;
        out[0].dims = std::move(dims);
        out[0].format = first.format;
        return {};
    }

    Result<std::unique_ptr<Step>> plan(const PlanArgs& args) const override {
        const Dims& out = args.out[0].dims;
        const size_t axis = static_cast<size_t>(normalize_axis(axis_, out.size()));
        const std::vector<int64_t> dst = logical_strides(out, args.out_layout);
        std::vector<Walk<2>> walks;
        int64_t offset = 0;
        for (size_t i = 0; i < args.in.size(); ++i) {
            const Dims& x = args.in[i]->dims;
            const std::vector<int64_t> src = logical_strides(x, args.in_layout[i]);
            Walk<2> walk;
            // Each input is walked in the output layout's storage order, with the destination and
            // source strides of the same logical axis paired.
            for (const size_t a : storage_order(x.size(), args.out_layout)) walk.add(x[a], {dst[a], src[a]});
            // Each input starts where the previous ones end along the axis; after an input with 3
            // on the axis, the next one begins 3 * dst[axis] into the output.
            walk.base = {offset * dst[axis], 0};
            walk.collapse();
            walks.push_back(std::move(walk));
            offset += x[axis];
        }
        return std::unique_ptr<Step>(std::make_unique<ConcatStep>(std::move(walks)));
    }

private:
    int32_t axis_;
};

} // namespace

Decoded decode_concat(const fb::Op& op) {
    // Accepts between 1 and 65536 inputs.
    if (auto bad = check_arity(op, 1, 1u << 16)) return std::move(*bad);
    std::optional<Decoded> error;
    const fb::Axis* p = param_of<fb::Axis>(op, true, &error);
    if (p == nullptr) return std::move(*error);
    return decoded(std::make_unique<ConcatOp>(p->axis()));
}

} // namespace vorx::rt
