// Interp: nearest-neighbour resizing of the two spatial axes of a 4-D float tensor (NHWC),
// with the output size from the op's fields or from a second input of sizes or scales.
#include <cmath>
#include <cstring>

#include "core/parallel.hpp"
#include "ops/decoders.hpp"

namespace vorx::rt {
namespace {

// Source index of each output position along one axis: src = dst * scale, then floor
// (resize type 1) or floor(src + 0.499) (type 4, round half down), clamped into the input.
std::vector<int32_t> source_indices(int32_t in, int32_t out, float scale, bool round) {
    std::vector<int32_t> index(static_cast<size_t>(out));
    for (int32_t i = 0; i < out; ++i) {
        // For example, 3 rows to 4 gives scale 0.75. Type 1 floors 0, 0.75, 1.5, 2.25 to 0, 0, 1,
        // 2, while type 4 adds 0.499 and gets 0, 1, 1, 2.
        float src = static_cast<float>(i) * scale;
        if (round) src += 0.499f;
        const float f = std::floor(src);
        // The clamp keeps every index in [0, in - 1], even when a scale given by a second input
        // makes dst * scale run past the last input row.
        index[i] = f <= 0.0f ? 0 : f >= static_cast<float>(in - 1) ? in - 1 : static_cast<int32_t>(f);
    }
    return index;
}

class NearestStep final : public Step {
public:
    NearestStep(const Dims& in, const Dims& out, std::vector<int32_t> ys, std::vector<int32_t> xs)
        : in_(in), out_(out), ys_(std::move(ys)), xs_(std::move(xs)) {}
    void run(const StepIo& io) override {
        const auto* src = static_cast<const float*>(io.in[0]);
        auto* dst = static_cast<float*>(io.out[0]);
        const int64_t c = in_[1];
        // There is one task per output row of one image. r / out_h gives the image and r % out_h
        // gives the output row, whose source row is ys_ of it.
        const int64_t rows = int64_t{out_[0]} * out_[2];
        parallel_for(rows, rows * out_[3] * c, [&](int64_t r) {
            const int64_t n = r / out_[2];
            // Input rows are in_[3] * c floats long in NHWC, and images are in_[2] such rows
            // apart.
            const float* in_row = src + (n * in_[2] + ys_[r % out_[2]]) * in_[3] * c;
            float* out_px = dst + r * out_[3] * c;
            for (int32_t x = 0; x < out_[3]; ++x, out_px += c) {
                // Each output pixel copies all c channels of the source pixel chosen by xs_.
                std::memcpy(out_px, in_row + xs_[x] * c, static_cast<size_t>(c) * sizeof(float));
            }
        });
    }

private:
    Dims in_, out_;
    std::vector<int32_t> ys_, xs_;
};

struct InterpParams {
    bool round = false;
    int32_t out_w = 0, out_h = 0;
    float width_scale = 0.0f, height_scale = 0.0f;
};

// A float to an extent, truncated; out-of-range values give -1 (refused by the caller).
int64_t to_extent(float v) { return std::isfinite(v) && v >= 0.0f && v < 2147483648.0f ? static_cast<int64_t>(v) : -1; }

class InterpOp final : public Op {
public:
    explicit InterpOp(const InterpParams& p) : p_(p) {}
    LayoutRule layout_rule() const override { return LayoutRule::nhwc; }

    // Output extents and the kernel's scales (input/output) per spatial axis.
    struct Geometry {
        int64_t out_h = 0, out_w = 0;
        float scale_h = 0.0f, scale_w = 0.0f;
    };

    Result<Geometry> geometry(std::span<const ValueInfo* const> in) const {
        const Dims& x = in[0]->dims;
        Geometry g;
        bool from_scales = false;
        // A second input overrides the op's fields. Its values must be known while planning and it
        // must hold four entries, one per axis of [N, C, H, W].
        if (in.size() == 2) {
            const ValueInfo& s = *in[1];
            if (s.data == nullptr) return fail("Interp sizes are not known while planning");
            if (s.dims.size() > 1 || s.count() != 4) return fail("Interp takes one size or scale per axis");
            // Int sizes give the output extents directly. N and C must equal the input's, because
            // only H and W are resized.
            if (s.dtype == DType::i32) {
                const int32_t* v = s.values<int32_t>();
                if (v[0] != x[0] || v[1] != x[1]) return fail("Interp resizes only the spatial axes");
                g.out_h = v[2];
                g.out_w = v[3];
            } else {
                const float* v = s.values<float>();
                // Float scales multiply each extent and must leave N and C unchanged. For example,
                // scales [1, 1, 2, 2] on [1, 16, 20, 20] give a 40 by 40 output.
                if (to_extent(v[0] * static_cast<float>(x[0])) != x[0] ||
                    to_extent(v[1] * static_cast<float>(x[1])) != x[1]) {
                    return fail("Interp resizes only the spatial axes");
                }
                g.out_h = to_extent(v[2] * static_cast<float>(x[2]));
                g.out_w = to_extent(v[3] * static_cast<float>(x[3]));
                // Scales from an input become the kernel's scales as their reciprocals rather than
                // as in/out. For example, 2.5 on 3 rows gives 7 output rows read at steps of 0.4,
                // not 3 / 7.
                g.scale_h = 1.0f / v[2];
                g.scale_w = 1.0f / v[3];
                from_scales = true;
            }
        } else if (p_.out_w != 0 && p_.out_h != 0) {
            g.out_h = p_.out_h;
            g.out_w = p_.out_w;
        } else {
            g.out_h = to_extent(static_cast<float>(x[2]) * p_.height_scale);
            g.out_w = to_extent(static_cast<float>(x[3]) * p_.width_scale);
        }
        // Zero extents, negative ones (including to_extent's -1) and extents beyond int32 are
        // refused here, before infer narrows them to int32.
        if (g.out_h <= 0 || g.out_w <= 0 || g.out_h > INT32_MAX || g.out_w > INT32_MAX) {
            return fail("Interp gives no output");
        }
        if (!from_scales) {
            // For example, 20 rows to 40 gives scale 0.5.
            g.scale_h = static_cast<float>(x[2]) / static_cast<float>(g.out_h);
            g.scale_w = static_cast<float>(x[3]) / static_cast<float>(g.out_w);
        }
        return g;
    }

    Status infer(std::span<const ValueInfo* const> in, std::span<ValueInfo> out) const override {
        const ValueInfo& x = *in[0];
        if (x.dtype != DType::f32 || x.dims.size() != 4) return fail("Interp needs a 4-D float input");
        if (x.count() <= 0) return fail("Interp of an empty tensor");
        VORX_TRY_ASSIGN(const Geometry g, geometry(in));
        out[0].dtype = DType::f32;
        out[0].dims = {x.dims[0], x.dims[1], static_cast<int32_t>(g.out_h), static_cast<int32_t>(g.out_w)};
        out[0].format = Format::nc4hw4;
        return {};
    }

    // The answer is true only when both spatial axes are exact repeats by whole factors, which
    // lets the resized tensor be read as a repeated leaf of the small input.
    bool repeats_elements(std::span<const ValueInfo* const> in, std::span<const ValueInfo> out, int32_t* fy,
                          int32_t* fx) const override {
        const Result<Geometry> g = geometry(in);
        if (!g) return false;
        const Dims& x = in[0]->dims;
        const Dims& y = out[0].dims;
        // Whole factors whose source indices are exactly i / factor.
        const auto whole = [&](int32_t from, int32_t to, float scale, int32_t* factor) {
            // The output must be a whole multiple of the input: 20 to 40 gives factor 2, and 20 to
            // 50 is refused.
            if (from <= 0 || to % from != 0) return false;
            *factor = to / from;
            // Whole factors alone are not enough. For example, type 4 with factor 3 maps output 2
            // to source 1 (0.667 + 0.499 floors to 1) instead of 0, so it is no repeat.
            const std::vector<int32_t> index = source_indices(from, to, scale, p_.round);
            for (int32_t i = 0; i < to; ++i) {
                if (index[static_cast<size_t>(i)] != i / *factor) return false;
            }
            return true;
        };
        return whole(x[2], y[2], g->scale_h, fy) && whole(x[3], y[3], g->scale_w, fx);
    }

    Result<std::unique_ptr<Step>> plan(const PlanArgs& args) const override {
        VORX_TRY_ASSIGN(const Geometry g, geometry(args.in));
        const Dims& x = args.in[0]->dims;
        const Dims& y = args.out[0].dims;
        // The index tables are built once while planning, so the step only copies pixels.
        return std::unique_ptr<Step>(std::make_unique<NearestStep>(x, y, source_indices(x[2], y[2], g.scale_h, p_.round),
                                                                   source_indices(x[3], y[3], g.scale_w, p_.round)));
    }

private:
    InterpParams p_;
};

} // namespace

Decoded decode_interp(const fb::Op& op) {
    if (auto bad = check_arity(op, 1, 2)) return std::move(*bad);
    std::optional<Decoded> error;
    const fb::Interp* p = param_of<fb::Interp>(op, true, &error);
    if (p == nullptr) return std::move(*error);
    // Types 1 and 4 are both nearest neighbour. They differ only in rounding (see source_indices).
    if (p->resize_type() != 1 && p->resize_type() != 4) {
        return unsupported("Interp resize type " + std::to_string(p->resize_type()));
    }
    // Nearest neighbour with the asymmetric mapping (src = dst * in/out) only.
    constexpr int8_t kNotSet = 0, kAsymmetric = 4;
    // An unset mapping counts as asymmetric only when neither the align-corners nor the half-pixel
    // flag is set. Nonzero offsets are refused in every case.
    const bool legacy_plain = p->ctm() == kNotSet && !p->align_corners() && !p->half_pixel_centers();
    if (!(legacy_plain || p->ctm() == kAsymmetric) || p->width_offset() != 0.0f || p->height_offset() != 0.0f) {
        return unsupported("Interp coordinate mapping " + std::to_string(p->ctm()));
    }
    InterpParams q;
    q.round = p->resize_type() == 4;
    q.out_w = p->output_width();
    q.out_h = p->output_height();
    q.width_scale = p->width_scale();
    q.height_scale = p->height_scale();
    return decoded(std::make_unique<InterpOp>(q));
}

} // namespace vorx::rt
