// SliceTf: TensorFlow's Slice, a box of `size` elements from `begin` along every axis; a
// negative begin counts from the end, a size of -1 runs to the end.
#include "ops/decoders.hpp"
#include "ops/slice_walk.hpp"

namespace vorx::rt {
namespace {

class SliceTfOp final : public BoxSliceOp {
public:
    Result<std::vector<AxisSlice>> slices(std::span<const ValueInfo* const> in) const override {
        const ValueInfo& x = *in[0];
        const ValueInfo& begin = *in[1];
        const ValueInfo& size = *in[2];
        if (begin.data == nullptr || size.data == nullptr) return fail("SliceTf bounds are not known while planning");
        const size_t rank = x.dims.size();
        if (begin.dtype != DType::i32 || size.dtype != DType::i32 || begin.count() != static_cast<int64_t>(rank) ||
            size.count() != static_cast<int64_t>(rank)) {
            return fail("SliceTf needs one int32 begin and size per axis");
        }
        std::vector<AxisSlice> s(rank);
        for (size_t i = 0; i < rank; ++i) {
            const int64_t dim = x.dims[i];
            int64_t b = begin.values<int32_t>()[i];
            int64_t n = size.values<int32_t>()[i];
            if (b < 0) b += dim;
            if (n == -1) n = dim - b;
            if (b < 0 || b > dim || n < 0 || b + n > dim) return fail("SliceTf bounds out of range");
            s[i] = {b, n, 1};
        }
        return s;
    }
};

} // namespace

Decoded decode_slice_tf(const fb::Op& op) {
    if (auto bad = check_arity(op, 3, 3)) return std::move(*bad);
    return decoded(std::make_unique<SliceTfOp>());
}

} // namespace vorx::rt
