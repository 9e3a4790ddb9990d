// Rank: the input's number of axes as an int32 scalar, known as soon as the shapes are.
#include "ops/decoders.hpp"
#include "ops/extents_step.hpp"

namespace vorx::rt {
namespace {

class RankOp final : public Op {
public:
    OpKind kind() const override { return OpKind::shape_only; }
    LayoutRule layout_rule() const override { return LayoutRule::none; }

    Status infer(std::span<const ValueInfo* const>, std::span<ValueInfo> out) const override {
        out[0].dtype = DType::i32;
        out[0].dims = {};
        out[0].format = Format::nchw;
        return {};
    }

    Result<std::unique_ptr<Step>> plan(const PlanArgs& args) const override {
        return std::unique_ptr<Step>(std::make_unique<ExtentsStep>(Dims{static_cast<int32_t>(args.in[0]->dims.size())}));
    }
};

} // namespace

Decoded decode_rank(const fb::Op& op) {
    if (auto bad = check_arity(op, 1, 1)) return std::move(*bad);
    return decoded(std::make_unique<RankOp>());
}

} // namespace vorx::rt
