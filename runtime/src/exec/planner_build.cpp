// Planning phase 2: storage layouts, steps, layout conversions and the arena.
#include <array>
#include <climits>
#include <cstring>

#include "exec/memory_plan.hpp"
#include "exec/planner.hpp"
#include "ops/layout.hpp"

namespace vorx::rt {

struct Planner::Buffer {
    enum class Kind : uint8_t { arena, external, folded };
    Kind kind = Kind::arena;
    int64_t bytes = 0;
    int32_t first = INT32_MAX, last = -1;  // steps that use it
    void* ptr = nullptr;                   // external and folded buffers
};

struct Planner::Builder {
    const Model& model;
    const SessionGraph& graph;
    Plan& plan;
    std::vector<Buffer> buffers;
    std::vector<std::array<int32_t, 2>> repr;  // per tensor: its buffer in plain / nhwc, or -1
    std::vector<Layout> primary;               // per tensor: the layout it was made in
    std::vector<std::vector<int32_t>> step_in, step_out;
    std::vector<int32_t> step_scratch;  // per step: its scratch buffer, or -1

    Builder(const Model& m, const SessionGraph& g, Plan& p)
        : model(m), graph(g), plan(p), repr(m.tensor_names.size(), {-1, -1}),
          primary(m.tensor_names.size(), Layout::plain) {}

    int32_t add_buffer(Buffer::Kind kind, int64_t bytes, void* ptr) {
        buffers.push_back(Buffer{kind, bytes, INT32_MAX, -1, ptr});
        return static_cast<int32_t>(buffers.size() - 1);
    }

    int64_t bytes_of(int32_t tensor) const { return plan.values[tensor].count() * static_cast<int64_t>(kElementBytes); }

    void add_step(std::unique_ptr<Step> step, std::vector<int32_t> in, std::vector<int32_t> out, int32_t op) {
        const int32_t index = static_cast<int32_t>(plan.steps.size());
        for (const int32_t b : in) buffers[b].last = std::max(buffers[b].last, index);
        for (const int32_t b : out) {
            buffers[b].first = std::min(buffers[b].first, index);
            buffers[b].last = std::max(buffers[b].last, index);
        }
        // Scratch lives in the arena for this step only.
        int32_t scratch = -1;
        if (const int64_t bytes = step->scratch_bytes(); bytes > 0) {
            scratch = add_buffer(Buffer::Kind::arena, bytes, nullptr);
            buffers[scratch].first = buffers[scratch].last = index;
        }
        step_scratch.push_back(scratch);
        plan.steps.push_back(PlannedStep{std::move(step), {}, {}, nullptr, op});
        step_in.push_back(std::move(in));
        step_out.push_back(std::move(out));
    }

    void set(int32_t tensor, Layout layout, int32_t buffer) {
        layout = layout_for_rank(layout, plan.values[tensor].dims.size());
        repr[tensor][static_cast<size_t>(layout)] = buffer;
        primary[tensor] = layout;
    }

    // The layout a tensor was made in (values known while planning are plain).
    Result<Layout> made_in(int32_t tensor) {
        if (repr[tensor][0] < 0 && repr[tensor][1] < 0) {
            const ValueInfo& v = plan.values[tensor];
            if (v.data == nullptr) return fail("tensor " + model.tensor_names[tensor] + " is used before it is made");
            set(tensor, Layout::plain, add_buffer(Buffer::Kind::folded, bytes_of(tensor), const_cast<void*>(v.data)));
        }
        return primary[tensor];
    }

    // The storage layouts in which an op reads its inputs and writes its output (LayoutRule).
    Status choose_layouts(const ModelOp& mop, std::vector<Layout>& in_layout, Layout& out_layout) {
        const LayoutRule rule = mop.op->layout_rule();
        in_layout.clear();
        bool any_nhwc = false;
        for (size_t k = 0; k < mop.inputs.size(); ++k) {
            const int32_t t = mop.inputs[k];
            Layout want = Layout::plain;
            switch (rule) {
            case LayoutRule::nhwc: want = k == 0 ? Layout::nhwc : Layout::plain; break;
            case LayoutRule::elementwise:
            case LayoutRule::convert: {
                VORX_TRY_ASSIGN(want, made_in(t));
            } break;
            case LayoutRule::uniform:
                if (k == 0) {
                    VORX_TRY_ASSIGN(want, made_in(t));
                } else {
                    want = in_layout[0];
                }
                break;
            case LayoutRule::plain:
            case LayoutRule::none: break;
            }
            want = layout_for_rank(want, plan.values[t].dims.size());
            any_nhwc = any_nhwc || want == Layout::nhwc;
            in_layout.push_back(want);
        }
        const ValueInfo& out = plan.values[mop.outputs[0]];
        switch (rule) {
        case LayoutRule::nhwc: out_layout = Layout::nhwc; break;
        case LayoutRule::elementwise: out_layout = any_nhwc ? Layout::nhwc : Layout::plain; break;
        case LayoutRule::uniform: out_layout = in_layout.empty() ? Layout::plain : in_layout[0]; break;
        case LayoutRule::convert: out_layout = out.format == Format::nc4hw4 ? Layout::nhwc : Layout::plain; break;
        case LayoutRule::plain:
        case LayoutRule::none: out_layout = Layout::plain; break;
        }
        out_layout = layout_for_rank(out_layout, out.dims.size());
        return {};
    }

    // The buffer holding a tensor in `want`; converts (as a step, or at once for values known
    // while planning) when it was made in another layout.
    Result<int32_t> get(int32_t tensor, Layout want) {
        VORX_TRY_ASSIGN(const Layout from, made_in(tensor));
        const ValueInfo& v = plan.values[tensor];
        const Layout to = layout_for_rank(want, v.dims.size());
        int32_t& slot = repr[tensor][static_cast<size_t>(to)];
        if (slot >= 0) return slot;
        const int32_t src = repr[tensor][static_cast<size_t>(from)];
        if (same_memory_order(v.dims, from, to)) return slot = src;
        Walk<2> walk = conversion_walk(v.dims, from, to);
        if (buffers[src].kind == Buffer::Kind::folded) {
            AlignedBuffer converted;
            if (!converted.allocate(static_cast<size_t>(std::max<int64_t>(bytes_of(tensor), kElementBytes)))) {
                return fail("out of memory");
            }
            walk_copy(walk, buffers[src].ptr, converted.data());
            plan.folded.push_back(std::move(converted));
            return slot = add_buffer(Buffer::Kind::folded, bytes_of(tensor), plan.folded.back().data());
        }
        const int32_t dst = add_buffer(Buffer::Kind::arena, bytes_of(tensor), nullptr);
        add_step(std::make_unique<WalkCopyStep>(std::move(walk)), {src}, {dst}, -1);
        return repr[tensor][static_cast<size_t>(to)] = dst;
    }
};

namespace {

bool all_known(const std::vector<ValueInfo>& values, const std::vector<int32_t>& tensors) {
    for (const int32_t t : tensors) {
        if (values[t].data == nullptr) return false;
    }
    return true;
}

} // namespace

Result<std::unique_ptr<Plan>> Planner::build(std::span<void* const> inputs, std::span<void* const> outputs,
                                             AlignedBuffer arena, int64_t byte_limit) {
    Plan& plan = *plan_;
    Builder b(model_, graph_, plan);
    using Kind = Buffer::Kind;
    for (size_t i = 0; i < graph_.inputs.size(); ++i) {
        const int32_t t = graph_.inputs[i];
        b.set(t, Layout::plain, b.add_buffer(Kind::external, b.bytes_of(t), inputs[i]));
    }
    // Session outputs made in plain layout are written straight into the caller's memory.
    std::vector<int32_t> output_slot(model_.tensor_names.size(), -1);
    for (size_t k = 0; k < graph_.outputs.size(); ++k) {
        if (output_slot[graph_.outputs[k]] < 0) output_slot[graph_.outputs[k]] = static_cast<int32_t>(k);
    }

    std::vector<const ValueInfo*> in;
    std::vector<Layout> in_layout;
    std::vector<int32_t> in_buffers;
    for (size_t i = 0; i < model_.ops.size(); ++i) {
        const ModelOp& mop = model_.ops[i];
        if (!graph_.needed[i] || graph_.absorbed[i]) continue;
        const Op& op = *mop.op;
        if (op.kind() == OpKind::input || op.kind() == OpKind::constant) continue;
        if (all_known(plan.values, mop.outputs)) continue;
        const std::string where = "op " + mop.name + ": ";

        const LayoutRule rule = op.layout_rule();
        in.clear();
        in_buffers.clear();
        for (const int32_t t : mop.inputs) in.push_back(&plan.values[t]);
        Layout out_layout = Layout::plain;
        VORX_TRY(b.choose_layouts(mop, in_layout, out_layout));
        const ValueInfo& out_value = plan.values[mop.outputs[0]];

        if (rule != LayoutRule::none) {
            for (size_t k = 0; k < mop.inputs.size(); ++k) {
                VORX_TRY_ASSIGN(const int32_t buffer, b.get(mop.inputs[k], in_layout[k]));
                in_buffers.push_back(buffer);
            }
        }
        // Views and free layout changes share the input's buffer.
        if (op.kind() == OpKind::view ||
            (rule == LayoutRule::convert && same_memory_order(out_value.dims, in_layout[0], out_layout))) {
            b.set(mop.outputs[0], op.kind() == OpKind::view ? Layout::plain : in_layout[0], in_buffers[0]);
            continue;
        }

        // The step writes the tensor its fused chain ends at (its own output without fusion).
        const bool fused = op.takes_post_ops();
        const int32_t out_tensor = fused ? graph_.chain_end[i] : mop.outputs[0];
        int32_t out_buffer = -1;
        if (out_layout == Layout::plain && output_slot[out_tensor] >= 0) {
            out_buffer = b.add_buffer(Kind::external, b.bytes_of(out_tensor), outputs[output_slot[out_tensor]]);
        } else {
            out_buffer = b.add_buffer(Kind::arena, b.bytes_of(out_tensor), nullptr);
        }
        const std::span<const ValueInfo> outs(&plan.values[mop.outputs[0]], 1);
        const std::span<const kernels::PostOp> post_ops = fused ? std::span<const kernels::PostOp>(graph_.post_ops[i])
                                                                : std::span<const kernels::PostOp>();
        auto step = op.plan(PlanArgs{in, outs, in_layout, out_layout, post_ops});
        if (!step) return fail(where + step.error().message);
        b.add_step(std::move(*step), in_buffers, {out_buffer}, static_cast<int32_t>(i));
        b.set(out_tensor, out_layout, out_buffer);
    }

    // Every session output ends in the caller's memory, in plain layout.
    for (size_t k = 0; k < graph_.outputs.size(); ++k) {
        const int32_t t = graph_.outputs[k];
        if (output_slot[t] == static_cast<int32_t>(k) && b.repr[t][0] >= 0 &&
            b.buffers[b.repr[t][0]].kind == Kind::external && b.buffers[b.repr[t][0]].ptr == outputs[k]) {
            continue;
        }
        VORX_TRY_ASSIGN(const Layout from, b.made_in(t));
        const int32_t src = b.repr[t][static_cast<size_t>(from)];
        Walk<2> walk = conversion_walk(plan.values[t].dims, from, Layout::plain);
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
        requests.push_back({buf.bytes, buf.first == INT32_MAX ? 0 : buf.first, std::max(buf.last, 0)});
        arena_ids.push_back(static_cast<int32_t>(id));
    }
    const ArenaLayout layout = place_in_arena(requests);
    if (layout.size + folded_bytes_ > byte_limit) return fail("the plan exceeds the memory limit");
    if (static_cast<size_t>(layout.size) > arena.size()) {
        // A quarter more than before, within the limit: the next, slightly larger input shape
        // then finds its memory in place, its pages already touched.
        const int64_t grown = static_cast<int64_t>(arena.size() + arena.size() / 4);
        const int64_t size = std::max(layout.size, std::min(grown, byte_limit - folded_bytes_));
        if (!arena.allocate(static_cast<size_t>(size))) return fail("out of memory for the session's buffers");
        // Touch every page once now rather than during the first run.
        if (arena.data() != nullptr) std::memset(arena.data(), 0, arena.size());
    }
    plan.arena = std::move(arena);
    for (size_t r = 0; r < arena_ids.size(); ++r) b.buffers[arena_ids[r]].ptr = plan.arena.data() + layout.offsets[r];

    for (size_t s = 0; s < plan.steps.size(); ++s) {
        for (const int32_t id : b.step_in[s]) plan.steps[s].in.push_back(b.buffers[id].ptr);
        for (const int32_t id : b.step_out[s]) plan.steps[s].out.push_back(b.buffers[id].ptr);
        if (b.step_scratch[s] >= 0) plan.steps[s].scratch = b.buffers[b.step_scratch[s]].ptr;
    }
    return std::move(plan_);
}

} // namespace vorx::rt
