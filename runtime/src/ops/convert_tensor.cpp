// ConvertTensor: MNN's change of memory layout between NCHW and NC4HW4. The values and their
// logical extents stay; in the runtime it moves a 4-D tensor between plain and NHWC storage
// (free when both put the elements in the same order, e.g. for [N,C,1,1]).
#include "ops/decoders.hpp"
#include "ops/layout.hpp"

namespace vorx::rt {
namespace {

class ConvertTensorOp final : public Op {
public:
    explicit ConvertTensorOp(Format dest) : dest_(dest) {}
    LayoutRule layout_rule() const override { return LayoutRule::convert; }
    Format dest() const { return dest_; }

    Status infer(std::span<const ValueInfo* const> in, std::span<ValueInfo> out) const override {
        out[0] = *in[0];
        out[0].data = nullptr;
        out[0].format = dest_;
        return {};
    }

    Result<std::unique_ptr<Step>> plan(const PlanArgs& args) const override {
        return std::unique_ptr<Step>(
            std::make_unique<WalkCopyStep>(conversion_walk(args.out[0].dims, args.in_layout[0], args.out_layout)));
    }

private:
    Format dest_;
};

bool known_format(int8_t f) { return f == static_cast<int8_t>(Format::nchw) || f == static_cast<int8_t>(Format::nc4hw4); }

} // namespace

Decoded decode_convert_tensor(const fb::Op& op) {
    if (auto bad = check_arity(op, 1, 1)) return std::move(*bad);
    std::optional<Decoded> error;
    const fb::TensorConvertInfo* p = param_of<fb::TensorConvertInfo>(op, true, &error);
    if (p == nullptr) return std::move(*error);
    if (!known_format(p->source()) || !known_format(p->dest())) {
        return unsupported("layout conversion " + std::to_string(p->source()) + " to " + std::to_string(p->dest()));
    }
    return decoded(std::make_unique<ConvertTensorOp>(static_cast<Format>(p->dest())));
}

} // namespace vorx::rt
