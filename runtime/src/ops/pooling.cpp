// Pooling: max or average pooling with a kernel, strides and padding (CAFFE rules), or
// global pooling, on 4-D float tensors kept in NHWC.
#include <algorithm>

#include "ops/decoders.hpp"
#include "ops/pool_kernel.hpp"

namespace vorx::rt {
namespace {

// The decoder sets every field, so these defaults apply only to default-constructed values.
struct PoolParams {
    bool average = false;
    bool global = false;
    bool ceil_mode = true;
    bool count_padding = true;
    int32_t kernel_h = 0, kernel_w = 0, stride_h = 1, stride_w = 1;
    int32_t pad_top = 0, pad_left = 0, pad_bottom = 0, pad_right = 0;
};

// Output extent of one axis: the kernel is clipped to the padded input, then ceil or floor.
Result<PoolAxis> pool_axis(int32_t in, int32_t kernel, int32_t stride, int32_t pad_begin, int32_t pad_end,
                           bool ceil_mode) {
    // For example, in=6, kernel=3, stride=2, no padding: span 3 gives 2 outputs in floor mode and
    // 3 in ceil mode. A kernel of 7 on in=4 is clipped to 4, giving one output.
    const int64_t padded = int64_t{in} + pad_begin + pad_end;
    const int64_t k = std::min<int64_t>(kernel, padded);
    const int64_t span = padded - k;
    const int64_t out = (ceil_mode ? (span + stride - 1) / stride : span / stride) + 1;
    // Fails on a non-positive input extent or kernel, or on an output count that does not fit
    // int32. The stride is not checked here.
    if (in <= 0 || k <= 0 || out <= 0 || out > INT32_MAX) return fail("pooling gives no output");
    return PoolAxis{in, static_cast<int32_t>(out), static_cast<int32_t>(k), stride, pad_begin, pad_end};
}

class PoolingOp final : public Op {
public:
    explicit PoolingOp(const PoolParams& p) : p_(p) {}
    // Input and output are kept in NHWC, which matches run_pool's indexing.
    LayoutRule layout_rule() const override { return LayoutRule::nhwc; }

    Result<PoolGeometry> geometry(const Dims& x) const {
        PoolGeometry g;
        g.average = p_.average;
        g.count_padding = p_.count_padding;
        g.batch = x[0];
        g.channels = x[1];
        // Global pooling uses a full-extent kernel with stride 1, no padding and floor mode, so
        // each axis gives 1 output. It still runs through PoolStep.
        if (p_.global) {
            VORX_TRY_ASSIGN(g.y, pool_axis(x[2], x[2], 1, 0, 0, false));
            VORX_TRY_ASSIGN(g.x, pool_axis(x[3], x[3], 1, 0, 0, false));
        } else {
            VORX_TRY_ASSIGN(g.y, pool_axis(x[2], p_.kernel_h, p_.stride_h, p_.pad_top, p_.pad_bottom, p_.ceil_mode));
            VORX_TRY_ASSIGN(g.x, pool_axis(x[3], p_.kernel_w, p_.stride_w, p_.pad_left, p_.pad_right, p_.ceil_mode));
        }
        return g;
    }

    Status infer(std::span<const ValueInfo* const> in, std::span<ValueInfo> out) const override {
        const ValueInfo& x = *in[0];
        if (x.dtype != DType::f32 || x.dims.size() != 4) return fail("pooling needs a 4-D float input");
        VORX_TRY_ASSIGN(const PoolGeometry g, geometry(x.dims));
        out[0].dtype = DType::f32;
        out[0].dims = {x.dims[0], x.dims[1], g.y.out, g.x.out};
        out[0].format = Format::nc4hw4;
        return {};
    }

    Result<std::unique_ptr<Step>> plan(const PlanArgs& args) const override {
        VORX_TRY_ASSIGN(const PoolGeometry g, geometry(args.in[0]->dims));
        return std::unique_ptr<Step>(std::make_unique<PoolStep>(g));
    }

private:
    PoolParams p_;
};

} // namespace

Decoded decode_pooling(const fb::Op& op) {
    if (auto bad = check_arity(op, 1, 1)) return std::move(*bad);
    std::optional<Decoded> error;
    const fb::Pool* p = param_of<fb::Pool>(op, true, &error);
    if (p == nullptr) return std::move(*error);
    // Type 0 is max and type 1 is average.
    if (p->type() != 0 && p->type() != 1) return unsupported("pool type " + std::to_string(p->type()));
    if (p->pad_type() != 0) return unsupported("pool pad type " + std::to_string(p->pad_type()));
    if (p->count_type() < 0 || p->count_type() > 2) return unsupported("pool count type");

    PoolParams q;
    q.average = p->type() == 1;
    q.global = p->is_global();
    q.ceil_mode = p->ceil_model();
    q.kernel_h = p->kernel_y();
    q.kernel_w = p->kernel_x();
    q.stride_h = p->stride_y();
    q.stride_w = p->stride_x();
    if (p->pads() != nullptr) {
        // The four pads are read as top, left, bottom, right.
        if (p->pads()->size() != 4) return unsupported(std::to_string(p->pads()->size()) + " pad values");
        q.pad_top = p->pads()->Get(0);
        q.pad_left = p->pads()->Get(1);
        q.pad_bottom = p->pads()->Get(2);
        q.pad_right = p->pads()->Get(3);
    } else {
        // Without a pads array, each axis is padded symmetrically.
        q.pad_top = q.pad_bottom = p->pad_y();
        q.pad_left = q.pad_right = p->pad_x();
    }
    // By default the average counts the padding, except with an explicit `pads` array.
    q.count_padding = p->count_type() == 1 || (p->count_type() == 0 && p->pads() == nullptr);
    // Global pooling ignores kernel and stride, so their values are not checked for it.
    if (!q.global && (q.kernel_h <= 0 || q.kernel_w <= 0 || q.stride_h <= 0 || q.stride_w <= 0)) {
        return invalid("non-positive pooling kernel or stride");
    }
    if (q.pad_top < 0 || q.pad_left < 0 || q.pad_bottom < 0 || q.pad_right < 0) return invalid("negative padding");
    // As in ONNX, a window never lies wholly in the padding.
    if (!q.global && (std::max(q.pad_top, q.pad_bottom) >= q.kernel_h || std::max(q.pad_left, q.pad_right) >= q.kernel_w)) {
        return unsupported("padding as large as the kernel");
    }
    return decoded(std::make_unique<PoolingOp>(q));
}

} // namespace vorx::rt
