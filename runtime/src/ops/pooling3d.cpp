// Pooling3D: MNN's form of a global max or average pool (ONNX GlobalAveragePool); on a 4-D
// tensor it pools every channel's whole plane to one value.
#include "ops/decoders.hpp"
#include "ops/pool_kernel.hpp"

namespace vorx::rt {
namespace {

// Reduces every channel's H×W plane of an {N, C, H, W} float tensor to one value. The pooling
// itself runs in GlobalPoolStep, which receives the max-or-average choice and the input extents.
class GlobalPoolOp final : public Op {
public:
    explicit GlobalPoolOp(bool average) : average_(average) {}
    LayoutRule layout_rule() const override { return LayoutRule::nhwc; }

    Status infer(std::span<const ValueInfo* const> in, std::span<ValueInfo> out) const override {
        const ValueInfo& x = *in[0];
        if (x.dtype != DType::f32 || x.dims.size() != 4) return fail("global pooling needs a 4-D float input");
        // A max or a mean over no elements has no value, so a plane with zero height or width is
        // refused here rather than when the step runs.
        if (x.dims[2] == 0 || x.dims[3] == 0) return fail("global pooling of an empty plane");
        out[0].dtype = DType::f32;
        // Only the two plane axes shrink. For example, {1, 64, 7, 7} becomes {1, 64, 1, 1}, and
        // the output is tagged NC4HW4 whatever the input's format.
        out[0].dims = {x.dims[0], x.dims[1], 1, 1};
        out[0].format = Format::nc4hw4;
        return {};
    }

    Result<std::unique_ptr<Step>> plan(const PlanArgs& args) const override {
        return std::unique_ptr<Step>(std::make_unique<GlobalPoolStep>(average_, args.in[0]->dims));
    }

private:
    bool average_;
};

} // namespace

Decoded decode_pooling3d(const fb::Op& op) {
    if (auto bad = check_arity(op, 1, 1)) return std::move(*bad);
    std::optional<Decoded> error;
    // The parameter table is required; a null result means `error` already holds the reason.
    const fb::Pool3D* p = param_of<fb::Pool3D>(op, true, &error);
    if (p == nullptr) return std::move(*error);
    if (!p->is_global()) return unsupported("non-global 3-D pooling");
    // Type 0 builds a max pool and type 1 an average pool (`average_` is true only for 1); every
    // other type is refused.
    if (p->type() != 0 && p->type() != 1) return unsupported("pool type " + std::to_string(p->type()));
    return decoded(std::make_unique<GlobalPoolOp>(p->type() == 1));
}

} // namespace vorx::rt
