// The state of planning phase 2 while the steps are made (planner_build.cpp, planner_fuse.cpp):
// every buffer with its lifetime, each tensor's buffers per storage layout, and the steps.
#pragma once

#include <array>
#include <climits>
#include <span>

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
    std::span<void* const> outputs;    // the session's memory for graph.outputs
    std::vector<int32_t> output_slot;  // per tensor: its index in graph.outputs, or -1
    std::vector<Buffer> buffers;
    std::vector<std::array<int32_t, 2>> repr;  // per tensor: its buffer in plain / nhwc, or -1
    std::vector<Layout> primary;               // per tensor: the layout it was made in
    std::vector<std::vector<int32_t>> step_in, step_out;
    std::vector<int32_t> step_scratch;  // per step: its scratch buffer, or -1
    // Per op: the element-wise ops held back to be computed inside it (planner_fuse.cpp).
    std::vector<std::vector<int32_t>> held;

    Builder(const Model& m, const SessionGraph& g, Plan& p, std::span<void* const> outs)
        : model(m), graph(g), plan(p), outputs(outs), output_slot(m.tensor_names.size(), -1),
          repr(m.tensor_names.size(), {-1, -1}), primary(m.tensor_names.size(), Layout::plain),
          held(m.ops.size()) {
        for (size_t k = 0; k < g.outputs.size(); ++k) {
            if (output_slot[g.outputs[k]] < 0) output_slot[g.outputs[k]] = static_cast<int32_t>(k);
        }
    }

    // Emits op i's step, or the fused step of the group it ends (planner_build.cpp).
    Status emit(size_t i);
    Status emit_one(size_t i);

    // Holds op i back when it can be computed inside the element-wise op that alone reads its
    // result; tries to emit op i with the ops held for it as one step (planner_fuse.cpp).
    bool hold(size_t i);
    Result<bool> emit_fused(size_t root);
    Result<bool> emit_fused_concat(size_t root);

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

} // namespace vorx::rt
