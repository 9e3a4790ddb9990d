// Planning phase 1: extents of every needed tensor, and the values known while planning.
#include "exec/planner.hpp"

#include "core/limits.hpp"

namespace vorx::rt {

// Phase 1 fills plan_->values, one entry per model tensor. infer gives each session input its
// producing op's declared description with the caller's extents, then asks every needed op, in
// model order, for its output descriptions, rejecting ranks above kMaxRank and invalid element
// counts. fold runs an op at once when its single output is known while planning, writes into a
// buffer kept in plan_->folded, and charges those bytes to the session memory limit.
Planner::Planner(const Model& model, const SessionGraph& graph)
    : model_(model), graph_(graph), plan_(std::make_unique<Plan>()) {
    plan_->values.resize(model.tensor_names.size());
}

Status Planner::infer(std::span<const Dims> input_dims) {
    std::vector<ValueInfo>& values = plan_->values;
    for (size_t i = 0; i < graph_.inputs.size(); ++i) {
        const int32_t t = graph_.inputs[i];
        ValueInfo v = *model_.ops[model_.producer[t]].op->declared_input();
        // input_dims must have one entry per graph_.inputs; only the extents are replaced.
        v.dims = input_dims[i];
        if (v.dims.size() > kMaxRank || v.count() < 0) {
            return fail("input " + model_.tensor_names[t] + " has extents " + dims_text(v.dims) +
                        (v.count() < 0 ? " (not set, or too large)" : ""));
        }
        values[t] = std::move(v);
    }

    std::vector<const ValueInfo*> in;
    std::vector<ValueInfo> out;
    for (size_t i = 0; i < model_.ops.size(); ++i) {
        const ModelOp& mop = model_.ops[i];
        if (!graph_.needed[i] || mop.op->kind() == OpKind::input) continue;
        const Op& op = *mop.op;
        in.clear();
        for (const int32_t t : mop.inputs) in.push_back(&values[t]);
        out.assign(mop.outputs.size(), ValueInfo{});
        if (Status s = op.infer(in, out); !s) return fail("Compute Shape Error for " + mop.name + ": " + s.error().message);
        for (const ValueInfo& v : out) {
            if (v.dims.size() > kMaxRank || v.count() < 0) {
                return fail("Compute Shape Error for " + mop.name + ": output extents " + dims_text(v.dims));
            }
        }

        // Values that follow from known values, or from extents alone, are computed now.
        bool known = op.kind() == OpKind::shape_only;
        // A compute op folds only when it has one output, every input already holds data, and its
        // layout rule is not nhwc; a shape_only op folds from extents alone.
        if (op.kind() == OpKind::compute && op.layout_rule() != LayoutRule::nhwc && out.size() == 1) {
            known = true;
            for (const ValueInfo* v : in) known = known && v->data != nullptr;
        }
        if (known && out.size() == 1) {
            // The pointer stays valid for the plan's life, and readers later in the walk see this
            // output as known.
            VORX_TRY_ASSIGN(out[0].data, fold(i, in, out));
        }
        for (size_t k = 0; k < out.size(); ++k) values[mop.outputs[k]] = std::move(out[k]);
    }
    return {};
}

Result<const void*> Planner::fold(size_t op_index, std::span<const ValueInfo* const> in, std::span<const ValueInfo> out) {
    const ModelOp& mop = model_.ops[op_index];
    const int64_t bytes = out[0].count() * static_cast<int64_t>(kElementBytes);
    // The sum grows before the check, so folded_bytes_ also counts a fold that failed.
    folded_bytes_ += bytes;
    if (folded_bytes_ > session_memory_limit()) return fail("values of " + mop.name + " exceed the memory limit");
    AlignedBuffer buffer;
    // A zero-element output still gets one element of storage.
    if (!buffer.allocate(static_cast<size_t>(std::max<int64_t>(bytes, kElementBytes)))) {
        return fail("out of memory planning " + mop.name);
    }
    const std::vector<Layout> layouts(in.size(), Layout::plain);
    // Known values are stored plain, so the step is planned with plain inputs and a plain output.
    const PlanArgs args{in, out, layouts, Layout::plain, {}};
    auto step = mop.op->plan(args);
    if (!step) return fail("Compute Shape Error for " + mop.name + ": " + step.error().message);
    std::vector<const void*> src;
    for (const ValueInfo* v : in) src.push_back(v->data);
    void* dst = buffer.data();
    AlignedBuffer scratch;
    if (!scratch.allocate(static_cast<size_t>(std::max<int64_t>((*step)->scratch_bytes(), 0)))) {
        return fail("out of memory planning " + mop.name);
    }
    (*step)->run(StepIo{src, std::span<void* const>(&dst, 1), scratch.data()});
    plan_->folded.push_back(std::move(buffer));
    return static_cast<const void*>(dst);
}

} // namespace vorx::rt
