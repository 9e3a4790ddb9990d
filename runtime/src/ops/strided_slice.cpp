// StridedSlice in its ONNX form (fromType 1): inputs data, starts, ends and optionally axes
// and steps; unlisted axes are kept whole and the rank never changes.
#include "ops/decoders.hpp"
#include "ops/slice_walk.hpp"

namespace vorx::rt {
namespace {

// One listed axis, with MNN's rules: negative bounds count from the end once; a start still
// negative wraps around the extent; the end is clamped into [-1, dim].
AxisSlice slice_axis(int64_t dim, int64_t start, int64_t end, int64_t step) {
    if (dim == 0) return {0, 0, step};
    if (start < 0) start += dim;
    if (end < 0) end += dim;
    start = std::min(start, dim);
    if (start < 0) start = (start % dim + dim) % dim;
    end = std::clamp(end, int64_t{-1}, dim);
    const int64_t size = end <= start ? 0 : (end - start - 1) / step + 1;
    return {start, size, step};
}

class StridedSliceOp final : public BoxSliceOp {
public:
    Result<std::vector<AxisSlice>> slices(std::span<const ValueInfo* const> in) const override {
        const Dims& x = in[0]->dims;
        const size_t k = static_cast<size_t>(in[1]->count());
        for (size_t i = 1; i < in.size(); ++i) {
            if (in[i]->data == nullptr) return fail("StridedSlice bounds are not known while planning");
            if (in[i]->dtype != DType::i32 || in[i]->dims.size() > 1 || static_cast<size_t>(in[i]->count()) != k) {
                return fail("StridedSlice bounds must be int32 vectors of one length");
            }
        }
        if (k > x.size()) return fail("StridedSlice lists more axes than the input has");
        std::vector<AxisSlice> s(x.size());
        std::vector<bool> listed(x.size(), false);
        for (size_t i = 0; i < x.size(); ++i) s[i] = {0, x[i], 1};
        for (size_t j = 0; j < k; ++j) {
            const int32_t axis = in.size() > 3 ? normalize_axis(in[3]->values<int32_t>()[j], x.size())
                                               : static_cast<int32_t>(j);
            if (axis < 0 || listed[axis]) return fail("StridedSlice axis invalid");
            listed[axis] = true;
            const int64_t step = in.size() > 4 ? in[4]->values<int32_t>()[j] : 1;
            if (step <= 0) return fail("StridedSlice step " + std::to_string(step) + " not supported");
            s[axis] = slice_axis(x[axis], in[1]->values<int32_t>()[j], in[2]->values<int32_t>()[j], step);
        }
        return s;
    }
};

} // namespace

Decoded decode_strided_slice(const fb::Op& op) {
    if (auto bad = check_arity(op, 3, 5)) return std::move(*bad);
    std::optional<Decoded> error;
    const fb::StridedSliceParam* p = param_of<fb::StridedSliceParam>(op, true, &error);
    if (p == nullptr) return std::move(*error);
    if (p->from_type() != 1) return unsupported("StridedSlice of TensorFlow origin");
    if (p->begin_mask() || p->end_mask() || p->ellipsis_mask() || p->new_axis_mask() || p->shrink_axis_mask()) {
        return unsupported("StridedSlice masks");
    }
    return decoded(std::make_unique<StridedSliceOp>());
}

} // namespace vorx::rt
