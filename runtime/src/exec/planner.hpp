// Planning a session for the current input shapes, in two phases.
//
// `infer` walks the needed ops in order: output extents from input extents, and the values
// that are known without running the session (constants, Shape/Rank and everything computed
// from them alone, such as the int32 shape arithmetic of converted models) are computed at
// once. `build` then chooses storage layouts, makes every op's step, inserts layout
// conversions where a consumer wants another layout, and places all intermediate buffers in
// one arena by lifetime.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "exec/plan.hpp"
#include "exec/session_graph.hpp"

namespace vorx::rt {

class Planner {
public:
    Planner(const Model& model, const SessionGraph& graph);

    // Phase 1, for the extents of each session input (in graph.inputs order). On failure the
    // message names the op.
    Status infer(std::span<const Dims> input_dims);

    // After infer: the description of a tensor.
    const ValueInfo& value(int32_t tensor) const { return plan_->values[tensor]; }

    // Bytes needed besides the session's input and output memory.
    int64_t folded_bytes() const { return folded_bytes_; }

    // Phase 2. `inputs` and `outputs` are the session's memory for graph.inputs and
    // graph.outputs, sized for the inferred extents. `arena` is reused when large enough.
    Result<std::unique_ptr<Plan>> build(std::span<void* const> inputs, std::span<void* const> outputs,
                                        AlignedBuffer arena, int64_t byte_limit);

private:
    struct Buffer;
    struct Builder;

    // Runs the ops' kernel preparations (Op::preparation) side by side on the thread team.
    void prepare_kernels();
    Result<const void*> fold(size_t op_index, std::span<const ValueInfo* const> in, std::span<const ValueInfo> out);

    const Model& model_;
    const SessionGraph& graph_;
    std::unique_ptr<Plan> plan_;
    int64_t folded_bytes_ = 0;
};

} // namespace vorx::rt
