// Planning phase 2, element-wise groups: a float binary op or nearest-neighbour resize whose
// result only the next binary op reads (or, for a resize, a channel concatenation) is held
// back, and that op computes the group in one step (ops/fused_elementwise.hpp,
// ops/fused_concat.hpp) when the shapes and layouts allow; otherwise the held ops are emitted
// as they are, just before it.
#include <algorithm>
#include <functional>

#include "exec/planner_builder.hpp"
#include "ops/fused_concat.hpp"
#include "ops/fused_elementwise.hpp"

namespace vorx::rt {

namespace {

// hold lets an op wait for the sole reader of its single output, which must be a binary or
// concatenating op, when the op has a binary form for its dtype or repeats elements. emit_fused
// then builds a FusedExpression over the group, with leaves for same-shape nhwc tensors,
// per-channel tensors and repeated nhwc resize inputs; emit_fused_concat builds one part per
// concatenated input. Either returns false when shape, dtype, layout or size limits do not fit,
// leaving the ops to be emitted one by one; on success it writes one nhwc arena buffer.
bool same_dims(const Dims& a, const Dims& b) { return a == b; }

} // namespace

bool Planner::Builder::hold(size_t i) {
    const ModelOp& mop = model.ops[i];
    if (mop.outputs.size() != 1) return false;
    const int32_t t = mop.outputs[0];
    const int32_t reader = graph.sole_reader[t];
    // A tensor with another reader, one that is a session output, or one read by an absorbed op is
    // computed alone.
    if (reader < 0 || output_slot[t] >= 0 || graph.absorbed[static_cast<size_t>(reader)]) return false;
    const ModelOp& r = model.ops[static_cast<size_t>(reader)];
    const bool joins = r.op->concat_axis().has_value();
    if (r.outputs.size() != 1 || (!joins && !r.op->binary_form(plan.values[r.outputs[0]].dtype))) return false;
    std::vector<const ValueInfo*> in;
    for (const int32_t x : mop.inputs) in.push_back(&plan.values[x]);
    int32_t fy = 0, fx = 0;
    // Under a concatenation only repeating ops are held; under a binary reader, binary or
    // repeating ones.
    const bool computes = !joins && mop.op->binary_form(plan.values[t].dtype);
    if (!computes && !mop.op->repeats_elements(in, std::span<const ValueInfo>(&plan.values[t], 1), &fy, &fx)) {
        return false;
    }
    held[static_cast<size_t>(reader)].push_back(static_cast<int32_t>(i));
    return true;
}

Result<bool> Planner::Builder::emit_fused(size_t root) {
    const ModelOp& r = model.ops[root];
    const int32_t out_tensor = r.outputs[0];
    const ValueInfo& out = plan.values[out_tensor];
    // The fused step writes only 4-D float data with a positive, bounded channel extent; a session
    // output is never fused.
    if (out.dtype != DType::f32 || out.dims.size() != 4 || out.dims[1] <= 0 || out.dims[1] > kFusedMaxChannels ||
        out.count() <= 0 || output_slot[out_tensor] >= 0) {
        return false;
    }
    const Dims& d = out.dims;
    FusedExpression e;
    std::vector<int32_t> leaf_tensors;
    std::vector<bool> in_group(model.ops.size(), false);
    for (const int32_t m : held[root]) in_group[static_cast<size_t>(m)] = true;

    // The operand computing tensor t for the group, or 0 with ok = false.
    bool ok = true;
    // Leaves are numbered from -1 downward, so a negative operand is a leaf and a non-negative one
    // is an index in e.nodes; passing kFusedMaxLeaves sets ok to false.
    const auto leaf = [&](int32_t t, FusedLeaf f) -> int32_t {
        if (e.leaves.size() == kFusedMaxLeaves) return ok = false, 0;
        e.leaves.push_back(f);
        leaf_tensors.push_back(t);
        return -static_cast<int32_t>(e.leaves.size());
    };
    const auto stored_nhwc = [&](int32_t t) {
        const Result<Layout> l = made_in(t);
        return l && *l == Layout::nhwc;
    };
    // A held binary producer becomes a node over its two operands, a held resize becomes a
    // repeated leaf, and any other tensor becomes a same or per-channel leaf. A failure sets ok
    // and returns 0, which is then discarded.
    std::function<int32_t(int32_t)> operand = [&](int32_t t) -> int32_t {
        const ValueInfo& v = plan.values[t];
        if (!ok || v.dtype != DType::f32) return ok = false, 0;
        const int32_t p = model.producer[t];
        if (p >= 0 && in_group[static_cast<size_t>(p)]) {
            const ModelOp& m = model.ops[static_cast<size_t>(p)];
            // Ops held by this held op join the group, so deeper chains fuse too.
            for (const int32_t h : held[static_cast<size_t>(p)]) in_group[static_cast<size_t>(h)] = true;
            if (!same_dims(v.dims, d)) return ok = false, 0;
            if (const std::optional<BinaryForm> form = m.op->binary_form(DType::f32)) {
                const int32_t a = operand(m.inputs[0]);
                const int32_t b = operand(m.inputs[1]);
                if (!ok || e.nodes.size() == kFusedMaxNodes) return ok = false, 0;
                e.nodes.push_back({a, b, *form});
                return static_cast<int32_t>(e.nodes.size() - 1);
            }
            // A held resize: its input, repeated.
            std::vector<const ValueInfo*> in;
            for (const int32_t x : m.inputs) in.push_back(&plan.values[x]);
            FusedLeaf f{FusedLeaf::Kind::repeated, 1, 1, false};
            const int32_t src = m.inputs[0];
            const Dims& s = plan.values[src].dims;
            // Example: a float nhwc source [1,C,20,20] with fy = fx = 2 matches a root of
            // [1,C,40,40].
            if (!m.op->repeats_elements(in, std::span<const ValueInfo>(&v, 1), &f.fy, &f.fx) || s.size() != 4 ||
                s[0] != d[0] || s[1] != d[1] || int64_t{s[2]} * f.fy != d[2] || int64_t{s[3]} * f.fx != d[3] ||
                plan.values[src].dtype != DType::f32 || !stored_nhwc(src)) {
                return ok = false, 0;
            }
            return leaf(src, f);
        }
        if (same_dims(v.dims, d)) {
            if (!stored_nhwc(t)) return ok = false, 0;
            return leaf(t, {FusedLeaf::Kind::same, 1, 1, false});
        }
        // A [N or 1, C, 1, 1] tensor broadcasts per channel in whatever layout it was made in; the
        // flag marks a batch of 1.
        if (v.dims.size() == 4 && (v.dims[0] == d[0] || v.dims[0] == 1) && v.dims[1] == d[1] && v.dims[2] == 1 &&
            v.dims[3] == 1 && made_in(t)) {
            return leaf(t, {FusedLeaf::Kind::per_channel, 1, 1, v.dims[0] == 1});
        }
        return ok = false, 0;
    };
    const std::optional<BinaryForm> form = r.op->binary_form(DType::f32);
    // Left operands are numbered before right ones.
    const int32_t a = operand(r.inputs[0]);
    const int32_t b = operand(r.inputs[1]);
    if (!ok || !form || e.nodes.size() == kFusedMaxNodes) return false;
    e.nodes.push_back({a, b, *form});

    std::vector<int32_t> in_buffers;
    for (const int32_t t : leaf_tensors) {
        // Leaves are read nhwc; a leaf made plain may gain a conversion step here, placed before
        // the fused step.
        VORX_TRY_ASSIGN(const int32_t buffer, get(t, Layout::nhwc));
        in_buffers.push_back(buffer);
    }
    const int32_t out_buffer = add_buffer(Buffer::Kind::arena, bytes_of(out_tensor), nullptr);
    add_step(make_fused_elementwise_step(std::move(e), d), std::move(in_buffers), {out_buffer},
             static_cast<int32_t>(root));
    set(out_tensor, Layout::nhwc, out_buffer);
    return true;
}

Result<bool> Planner::Builder::emit_fused_concat(size_t root) {
    const ModelOp& r = model.ops[root];
    const int32_t out_tensor = r.outputs[0];
    const ValueInfo& out = plan.values[out_tensor];
    // Only a 4-D float concatenation along channels fuses.
    if (out.dtype != DType::f32 || out.dims.size() != 4 || normalize_axis(*r.op->concat_axis(), 4) != 1 ||
        out.count() <= 0 || output_slot[out_tensor] >= 0) {
        return false;
    }
    const Dims& d = out.dims;
    std::vector<FusedLeaf> parts;
    std::vector<int32_t> channels, sources;
    for (const int32_t t : r.inputs) {
        const ValueInfo& v = plan.values[t];
        const int32_t p = model.producer[t];
        FusedLeaf f{FusedLeaf::Kind::same, 1, 1, false};
        int32_t src = t;
        // An input made by a held resize is read from that op's first input, repeated by its
        // factors.
        if (p >= 0 && std::find(held[root].begin(), held[root].end(), p) != held[root].end()) {
            const ModelOp& m = model.ops[static_cast<size_t>(p)];
            std::vector<const ValueInfo*> in;
            for (const int32_t x : m.inputs) in.push_back(&plan.values[x]);
            f.kind = FusedLeaf::Kind::repeated;
            if (!m.op->repeats_elements(in, std::span<const ValueInfo>(&v, 1), &f.fy, &f.fx)) return false;
            src = m.inputs[0];
        }
        const ValueInfo& s = plan.values[src];
        const Result<Layout> layout = made_in(src);
        // Each part must be float 4-D and stored nhwc, with the output's batch and, after
        // repetition, its height and width; channel counts may differ and are recorded per part.
        if (s.dtype != DType::f32 || s.dims.size() != 4 || v.dims.size() != 4 || s.dims[0] != d[0] ||
            v.dims[2] != d[2] || v.dims[3] != d[3] || int64_t{s.dims[2]} * f.fy != d[2] ||
            int64_t{s.dims[3]} * f.fx != d[3] || !layout || *layout != Layout::nhwc) {
            return false;
        }
        parts.push_back(f);
        channels.push_back(s.dims[1]);
        sources.push_back(src);
    }
    std::vector<int32_t> in_buffers;
    // Buffers are fetched only once every part has passed, so a rejected concatenation adds no
    // step.
    for (const int32_t t : sources) {
        VORX_TRY_ASSIGN(const int32_t buffer, get(t, Layout::nhwc));
        in_buffers.push_back(buffer);
    }
    const int32_t out_buffer = add_buffer(Buffer::Kind::arena, bytes_of(out_tensor), nullptr);
    add_step(make_fused_concat_step(std::move(parts), std::move(channels), d), std::move(in_buffers), {out_buffer},
             static_cast<int32_t>(root));
    set(out_tensor, Layout::nhwc, out_buffer);
    return true;
}

} // namespace vorx::rt
