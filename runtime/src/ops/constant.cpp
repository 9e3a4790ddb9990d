// Const: a tensor whose value is stored in the model file (float32 or int32 elements).
#include <cstring>

#include "ops/decoders.hpp"

namespace vorx::rt {
namespace {

class ConstOp final : public Op {
public:
    // info_.data points at this object's own elements, or at kNoElements when there are none, so
    // the pointer is non-null even for an empty constant.
    ConstOp(ValueInfo info, std::vector<uint32_t> elements)
        : info_(std::move(info)), elements_(std::move(elements)) {
        info_.data = elements_.empty() ? static_cast<const void*>(&kNoElements) : elements_.data();
    }
    OpKind kind() const override { return OpKind::constant; }
    LayoutRule layout_rule() const override { return LayoutRule::none; }
    Status infer(std::span<const ValueInfo* const>, std::span<ValueInfo> out) const override {
        // The whole ValueInfo is copied, data pointer included, so the output value carries the
        // constant's contents.
        out[0] = info_;
        return {};
    }
    const ValueInfo* constant_value() const override { return &info_; }

private:
    ValueInfo info_;
    std::vector<uint32_t> elements_;  // the raw 4-byte elements
};

// Copies the elements bit for bit into uint32_t storage, so float32 and int32 constants share one
// buffer type; each element of V is taken to be 4 bytes.
template <class V> std::vector<uint32_t> raw_elements(const V* v) {
    std::vector<uint32_t> raw(v->size());
    if (!raw.empty()) std::memcpy(raw.data(), v->data(), raw.size() * sizeof(uint32_t));
    return raw;
}

} // namespace

Decoded decode_const(const fb::Op& op) {
    if (auto bad = check_arity(op, 0, 0)) return std::move(*bad);
    std::optional<Decoded> error;
    const fb::Blob* blob = param_of<fb::Blob>(op, true, &error);
    if (blob == nullptr) return std::move(*error);
    if (blob->external() != nullptr) return unsupported("constant stored in an external file");

    ValueInfo info;
    info.dims = int_vector(blob->dims());
    // The rank is checked before element_count, and a negative count marks extents that cannot be
    // counted.
    if (info.dims.size() > kMaxRank) return invalid("constant rank " + std::to_string(info.dims.size()));
    const int64_t count = element_count(info.dims);
    if (count < 0) return invalid("constant extents " + dims_text(info.dims));
    const int8_t format = blob->data_format();
    // The nc4hw4 and nhwc codes are kept, and any other code is read as nchw.
    info.format = format == static_cast<int8_t>(Format::nc4hw4) ? Format::nc4hw4
                  : format == static_cast<int8_t>(Format::nhwc) ? Format::nhwc
                                                                 : Format::nchw;

    std::vector<uint32_t> elements;
    switch (blob->data_type()) {
    case kDataTypeFloat:
        info.dtype = DType::f32;
        // A constant with zero elements may have no data vector, and its elements then stay empty.
        if (count > 0 && blob->float32s() == nullptr) return invalid("constant without float data");
        if (blob->float32s() != nullptr) elements = raw_elements(blob->float32s());
        break;
    case kDataTypeInt32:
        info.dtype = DType::i32;
        if (count > 0 && blob->int32s() == nullptr) return invalid("constant without int32 data");
        if (blob->int32s() != nullptr) elements = raw_elements(blob->int32s());
        break;
    default: return unsupported("constant data type " + std::to_string(blob->data_type()));
    }
    // The stored element count must equal the product of the extents; for example, extents [2,3]
    // need 6 elements.
    if (static_cast<int64_t>(elements.size()) != count) {
        return invalid("constant of extents " + dims_text(info.dims) + " holds " +
                       std::to_string(elements.size()) + " elements");
    }
    return decoded(std::make_unique<ConstOp>(std::move(info), std::move(elements)));
}

} // namespace vorx::rt
