// Planning phase 2: storage layouts, steps, layout conversions and the arena.
#include <cstring>
#include <functional>

#include "exec/memory_plan.hpp"
#include "exec/planner_builder.hpp"

namespace vorx::rt {

namespace {

// Phase 2 turns the inferred values into runnable steps. build prepares kernels in parallel and
// binds the session inputs to the caller's memory. It then emits each needed op in model order,
// skipping inputs, constants, absorbed ops and ops whose outputs all folded, and letting hold pass
// ops to their reader. Output copies follow, then arena placement, and only then are buffer ids
// turned into the pointers each step reads. all_known tells whether every listed tensor got a
// value while planning.
bool all_known(const std::vector<ValueInfo>& values, const std::vector<int32_t>& tensors) {
    for (const int32_t t : tensors) {
        if (values[t].data == nullptr) return false;
    }
    return true;
}

} // namespace

void Planner::prepare_kernels() {
    std::vector<std::function<void()>> work;
    std::vector<const ValueInfo*> in;
    for (size_t i = 0; i < model_.ops.size(); ++i) {
        const ModelOp& mop = model_.ops[i];
        // Absorbed ops and ops whose outputs all folded get no step, so their kernels are not
        // prepared.
        if (!graph_.needed[i] || graph_.absorbed[i] || all_known(plan_->values, mop.outputs)) continue;
        in.clear();
        for (const int32_t t : mop.inputs) in.push_back(&plan_->values[t]);
        const std::span<const kernels::PostOp> post_ops =
            mop.op->takes_post_ops() ? std::span<const kernels::PostOp>(graph_.post_ops[i]) : std::span<const kernels::PostOp>();
        if (std::function<void()> f = mop.op->preparation(in, post_ops)) work.push_back(std::move(f));
    }
    // Compiling a kernel runs on one thread: the team compiles several at once.
    const auto count = static_cast<int64_t>(work.size());
#pragma omp parallel for schedule(dynamic, 1)
    for (int64_t k = 0; k < count; ++k) {
        // An exception may not leave an OpenMP parallel region, so each one is caught inside the
        // loop body.
        try {
            work[static_cast<size_t>(k)]();
        } catch (...) {
            // plan() meets the same failure again and reports it.
        }
    }
}

Status Planner::Builder::emit(size_t i) {
    // When op i has held ops, the fused step is tried first, in the concatenation form when op i
    // joins along an axis. On false, each held op goes back through emit, so ops held by a held op
    // are handled too, and op i then follows alone.
    if (!held[i].empty()) {
        VORX_TRY_ASSIGN(const bool fused, model.ops[i].op->concat_axis() ? emit_fused_concat(i) : emit_fused(i));
        if (fused) return {};
        // Not as one step: the held ops first, as they are.
        for (const int32_t m : held[i]) VORX_TRY(emit(static_cast<size_t>(m)));
    }
    return emit_one(i);
}

Status Planner::Builder::emit_one(size_t i) {
    using Kind = Buffer::Kind;
    const ModelOp& mop = model.ops[i];
    const Op& op = *mop.op;
    const std::string where = "op " + mop.name + ": ";
    const LayoutRule rule = op.layout_rule();
    std::vector<const ValueInfo*> in;
    std::vector<Layout> in_layout;
    std::vector<int32_t> in_buffers;
    for (const int32_t t : mop.inputs) in.push_back(&plan.values[t]);
    Layout out_layout = Layout::plain;
    VORX_TRY(choose_layouts(mop, in_layout, out_layout));
    const ValueInfo& out_value = plan.values[mop.outputs[0]];

    if (rule != LayoutRule::none) {
        for (size_t k = 0; k < mop.inputs.size(); ++k) {
            VORX_TRY_ASSIGN(const int32_t buffer, get(mop.inputs[k], in_layout[k]));
            in_buffers.push_back(buffer);
        }
    }
    // Views and free layout changes share the input's buffer.
    if (op.kind() == OpKind::view ||
        (rule == LayoutRule::convert && same_memory_order(out_value.dims, in_layout[0], out_layout))) {
        set(mop.outputs[0], op.kind() == OpKind::view ? Layout::plain : in_layout[0], in_buffers[0]);
        return {};
    }

    // The step writes the tensor its fused chain ends at (its own output without fusion).
    const bool fused = op.takes_post_ops();
    // With post-ops the step writes its fused chain's end, so that tensor gets the buffer, while
    // outs still describes the op's own output to plan().
    const int32_t out_tensor = fused ? graph.chain_end[i] : mop.outputs[0];
    int32_t out_buffer = -1;
    // Only a plain result that is a session output is written straight into the caller's memory;
    // an nhwc one stays in the arena and is converted by the output copies.
    if (out_layout == Layout::plain && output_slot[out_tensor] >= 0) {
        out_buffer = add_buffer(Kind::external, bytes_of(out_tensor), outputs[output_slot[out_tensor]]);
    } else {
        out_buffer = add_buffer(Kind::arena, bytes_of(out_tensor), nullptr);
    }
    const std::span<const ValueInfo> outs(&plan.values[mop.outputs[0]], 1);
    const std::span<const kernels::PostOp> post_ops = fused ? std::span<const kernels::PostOp>(graph.post_ops[i])
                                                            : std::span<const kernels::PostOp>();
    auto step = op.plan(PlanArgs{in, outs, in_layout, out_layout, post_ops});
    if (!step) return fail(where + step.error().message);
    add_step(std::move(*step), in_buffers, {out_buffer}, static_cast<int32_t>(i));
    set(out_tensor, out_layout, out_buffer);
    return {};
}

Result<std::unique_ptr<Plan>> Planner::build(std::span<void* const> inputs, std::span<void* const> outputs,
                                             AlignedBuffer arena, int64_t byte_limit) {
    prepare_kernels();
    Plan& plan = *plan_;
    Builder b(model_, graph_, plan, outputs);
    using Kind = Buffer::Kind;
    for (size_t i = 0; i < graph_.inputs.size(); ++i) {
        const int32_t t = graph_.inputs[i];
        b.set(t, Layout::plain, b.add_buffer(Kind::external, b.bytes_of(t), inputs[i]));
    }
    for (size_t i = 0; i < model_.ops.size(); ++i) {
        const ModelOp& mop = model_.ops[i];
        if (!graph_.needed[i] || graph_.absorbed[i]) continue;
        const OpKind kind = mop.op->kind();
        if (kind == OpKind::input || kind == OpKind::constant) continue;
        if (all_known(plan.values, mop.outputs)) continue;
        // A held op gets no step here; its reader emits it, fused or not.
        if (b.hold(i)) continue;
        VORX_TRY(b.emit(i));
    }
    const std::vector<int32_t>& output_slot = b.output_slot;

    // Every session output ends in the caller's memory, in plain layout.
    for (size_t k = 0; k < graph_.outputs.size(); ++k) {
        const int32_t t = graph_.outputs[k];
        // An output is already in place when this is the tensor's first slot and its plain buffer
        // is that caller pointer. A tensor listed twice among the outputs is copied for its later
        // slots.
        if (output_slot[t] == static_cast<int32_t>(k) && b.repr[t][0] >= 0 &&
            b.buffers[b.repr[t][0]].kind == Kind::external && b.buffers[b.repr[t][0]].ptr == outputs[k]) {
            continue;
        }
        VORX_TRY_ASSIGN(const Layout from, b.made_in(t));
        const int32_t src = b.repr[t][static_cast<size_t>(from)];
        Walk<2> walk = conversion_walk(plan.values[t].dims, from, Layout::plain);
        // A folded source is copied once now, not as a step.
        if (b.buffers[src].kind == Kind::folded) {
            walk_copy(walk, b.buffers[src].ptr, outputs[k]);  // fixed for the life of the plan
            continue;
        }
        const int32_t dst = b.add_buffer(Kind::external, b.bytes_of(t), outputs[k]);
        b.add_step(std::make_unique<WalkCopyStep>(std::move(walk)), {src}, {dst}, -1);
    }

    // Intermediate buffers share one arena by lifetime.
    std::vector<ArenaRequest> requests;
    std::vector<int32_t> arena_ids;
    for (size_t id = 0; id < b.buffers.size(); ++id) {
        const Buffer& buf = b.buffers[id];
        if (buf.kind != Kind::arena) continue;
        // A buffer that no step touched keeps first = INT32_MAX and last = -1; it is given step 0
        // so its range is valid.
        requests.push_back({buf.bytes, buf.first == INT32_MAX ? 0 : buf.first, std::max(buf.last, 0)});
        arena_ids.push_back(static_cast<int32_t>(id));
    }
    const ArenaLayout layout = place_in_arena(requests);
    // The limit covers the arena and the folded values, not the caller's input and output memory.
    if (layout.size + folded_bytes_ > byte_limit) return fail("the plan exceeds the memory limit");
    if (static_cast<size_t>(layout.size) > arena.size()) {
        // A quarter more than before, within the limit: the next, slightly larger input shape
        // then finds its memory in place, its pages already touched.
        const int64_t grown = static_cast<int64_t>(arena.size() + arena.size() / 4);
        // Example: arena 100 MiB, need 110 MiB, limit 1 GiB, nothing folded: grown is 125 MiB, so
        // 125 MiB is allocated. The min keeps the growth within the limit, and the max keeps it
        // from falling below the need.
        const int64_t size = std::max(layout.size, std::min(grown, byte_limit - folded_bytes_));
        if (!arena.allocate(static_cast<size_t>(size))) return fail("out of memory for the session's buffers");
        // Touch every page once now rather than during the first run.
        if (arena.data() != nullptr) std::memset(arena.data(), 0, arena.size());
    }
    // The arena moves into the plan before the offsets are applied, so every pointer points into
    // memory the plan owns.
    plan.arena = std::move(arena);
    for (size_t r = 0; r < arena_ids.size(); ++r) b.buffers[arena_ids[r]].ptr = plan.arena.data() + layout.offsets[r];

    // Steps from get, output copies and scratch buffers all resolve the same way, through their
    // buffer ids.
    for (size_t s = 0; s < plan.steps.size(); ++s) {
        for (const int32_t id : b.step_in[s]) plan.steps[s].in.push_back(b.buffers[id].ptr);
        for (const int32_t id : b.step_out[s]) plan.steps[s].out.push_back(b.buffers[id].ptr);
        if (b.step_scratch[s] >= 0) plan.steps[s].scratch = b.buffers[b.step_scratch[s]].ptr;
    }
    return std::move(plan_);
}

} // namespace vorx::rt
