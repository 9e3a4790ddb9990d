// Flatten: merges the axes from `axis` to `endAxis` into one; with endAxis 0, the ONNX form:
// a 2-D tensor [product of the axes before `axis`, product of the rest].
#include "ops/decoders.hpp"

namespace vorx::rt {
namespace {

class FlattenOp final : public Op {
public:
    FlattenOp(int32_t axis, int32_t end_axis) : axis_(axis), end_axis_(end_axis) {}
    OpKind kind() const override { return OpKind::view; }

    Status infer(std::span<const ValueInfo* const> in, std::span<ValueInfo> out) const override {
        const ValueInfo& x = *in[0];
        const size_t rank = x.dims.size();
        // A negative axis counts from the end, so -1 on rank 4 is 3. An axis equal to the rank is
        // accepted.
        const int64_t axis = axis_ < 0 ? int64_t{axis_} + static_cast<int64_t>(rank) : axis_;
        if (axis < 0 || axis > static_cast<int64_t>(rank)) return fail("Flatten axis out of range");
        const size_t a = static_cast<size_t>(axis);
        Dims dims;
        if (end_axis_ == 0) {
            // For example, [2, 3, 4, 5] with axis 2 gives [2 * 3, 4 * 5] = [6, 20].
            dims = {static_cast<int32_t>(extent_product(x.dims, 0, a)), static_cast<int32_t>(extent_product(x.dims, a, rank))};
        } else {
            const int32_t end = normalize_axis(end_axis_, rank);
            // The end may not come before the start axis. An end equal to the axis merges a single
            // axis, so the shape is unchanged.
            if (end < 0 || static_cast<size_t>(end) < a) return fail("Flatten end axis out of range");
            dims.assign(x.dims.begin(), x.dims.begin() + static_cast<std::ptrdiff_t>(a));
            // For example, [2, 3, 4, 5] with axis 1 and endAxis 2 keeps [2], merges 3 * 4 into 12
            // and appends the rest: [2, 12, 5].
            dims.push_back(static_cast<int32_t>(extent_product(x.dims, a, static_cast<size_t>(end) + 1)));
            dims.insert(dims.end(), x.dims.begin() + end + 1, x.dims.end());
        }
        // Copying x keeps its other fields, such as dtype and format. Only the extents are
        // replaced.
        out[0] = x;
        out[0].dims = std::move(dims);
        return {};
    }

private:
    int32_t axis_, end_axis_;
};

} // namespace

Decoded decode_flatten(const fb::Op& op) {
    if (auto bad = check_arity(op, 1, 1)) return std::move(*bad);
    std::optional<Decoded> error;
    const fb::Flatten* p = param_of<fb::Flatten>(op, true, &error);
    if (p == nullptr) return std::move(*error);
    return decoded(std::make_unique<FlattenOp>(p->axis(), p->end_axis()));
}

} // namespace vorx::rt
