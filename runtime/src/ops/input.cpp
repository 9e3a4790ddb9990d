// Input: a session input. Its declared extents may be -1 (set by the caller before planning);
// a -1 batch is taken as 1, as MNN does.
#include "ops/decoders.hpp"

namespace vorx::rt {
namespace {

class InputOp final : public Op {
public:
    explicit InputOp(ValueInfo declared) : declared_(std::move(declared)) {}
    OpKind kind() const override { return OpKind::input; }
    LayoutRule layout_rule() const override { return LayoutRule::none; }
    Status infer(std::span<const ValueInfo* const>, std::span<ValueInfo> out) const override {
        out[0] = declared_;
        return {};
    }
    const ValueInfo* declared_input() const override { return &declared_; }

private:
    ValueInfo declared_;
};

} // namespace

Decoded decode_input(const fb::Op& op) {
    if (auto bad = check_arity(op, 0, 0)) return std::move(*bad);
    std::optional<Decoded> error;
    const fb::Input* p = param_of<fb::Input>(op, true, &error);
    if (p == nullptr) return std::move(*error);

    ValueInfo info;
    info.dims = int_vector(p->dims());
    if (info.dims.size() > kMaxRank) return invalid("input rank " + std::to_string(info.dims.size()));
    for (const int32_t d : info.dims) {
        if (d < -1) return invalid("input extent " + std::to_string(d));
    }
    if (!info.dims.empty() && info.dims[0] == -1) info.dims[0] = 1;

    switch (p->dtype()) {
    case kDataTypeFloat: info.dtype = DType::f32; break;
    case kDataTypeInt32: info.dtype = DType::i32; break;
    default: return unsupported("input data type " + std::to_string(p->dtype()));
    }
    // NC4HW4 is a memory layout only: the caller reads and writes such inputs as NCHW. NHWC
    // would change what the extents mean to every op after it.
    switch (p->dformat()) {
    case static_cast<int8_t>(Format::nchw): info.format = Format::nchw; break;
    case static_cast<int8_t>(Format::nc4hw4): info.format = Format::nc4hw4; break;
    default: return unsupported("input layout " + std::to_string(p->dformat()));
    }
    return decoded(std::make_unique<InputOp>(std::move(info)));
}

} // namespace vorx::rt
