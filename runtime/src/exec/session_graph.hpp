// The part of a model one session runs, decided when the session is created: the ops its
// outputs need, and the element-wise ops fused into the conv-like op before them.
#pragma once

#include <cstdint>
#include <vector>

#include "core/status.hpp"
#include "graph/model.hpp"

namespace vorx::rt {

struct SessionGraph {
    std::vector<int32_t> inputs;   // tensor indices of the session inputs
    std::vector<int32_t> outputs;  // tensor indices of the session outputs
    std::vector<bool> needed;      // per op: some output depends on it
    std::vector<bool> absorbed;    // per op: runs inside a conv-like op as a post-op
    // Per conv-like op: the fused post-ops, and the tensor the fused chain ends at (the op's
    // own output when nothing is fused).
    std::vector<std::vector<kernels::PostOp>> post_ops;
    std::vector<int32_t> chain_end;
    // Per tensor: the one needed op that reads it, or -1 when none or several do.
    std::vector<int32_t> sole_reader;
};

// Builds the graph for these outputs. Fails, naming the op, when a needed op cannot run or
// its kernels cannot be made.
Result<SessionGraph> make_session_graph(const Model& model, std::vector<int32_t> outputs);

} // namespace vorx::rt
