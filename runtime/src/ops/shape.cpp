// Shape: the input's extents as an int32 vector, known as soon as the shapes are. MNN's one
// quirk is kept: a 4-D NC4HW4-tagged input of an op whose own default layout is NHWC reports
// its extents in N,H,W,C order.
#include "ops/decoders.hpp"
#include "ops/extents_step.hpp"

namespace vorx::rt {
namespace {

class ShapeOp final : public Op {
public:
    explicit ShapeOp(bool nhwc_default) : nhwc_default_(nhwc_default) {}
    OpKind kind() const override { return OpKind::shape_only; }
    LayoutRule layout_rule() const override { return LayoutRule::none; }

    Dims extents(const ValueInfo& x) const {
        if (nhwc_default_ && x.format == Format::nc4hw4 && x.dims.size() == 4) {
            return {x.dims[0], x.dims[2], x.dims[3], x.dims[1]};
        }
        return x.dims;
    }

    Status infer(std::span<const ValueInfo* const> in, std::span<ValueInfo> out) const override {
        out[0].dtype = DType::i32;
        out[0].dims = {static_cast<int32_t>(in[0]->dims.size())};
        out[0].format = Format::nchw;
        return {};
    }

    Result<std::unique_ptr<Step>> plan(const PlanArgs& args) const override {
        return std::unique_ptr<Step>(std::make_unique<ExtentsStep>(extents(*args.in[0])));
    }

private:
    bool nhwc_default_;
};

} // namespace

Decoded decode_shape(const fb::Op& op) {
    if (auto bad = check_arity(op, 1, 1)) return std::move(*bad);
    if (op.main_type() != fb::OpParameter::NONE) return unsupported("Shape with parameters");
    constexpr int8_t kNhwc = 1;
    return decoded(std::make_unique<ShapeOp>(op.default_dimention_format() == kNhwc));
}

} // namespace vorx::rt
