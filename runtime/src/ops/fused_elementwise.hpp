// A group of float element-wise binary ops over NHWC tensors computed in one pass: the squeeze-
// and-excitation scaling with its residual add, x + x * s, and the feature pyramid's top-down
// add of an upsampled map, y + up(w), write their result once instead of once per op. The
// planner forms a group from binary ops (and nearest-neighbour resizes by whole factors) whose
// results feed only the next op of the group. Every element goes through the same operations in
// the same order as the separate ops, so the results are bit for bit the same.
#pragma once

#include <memory>
#include <vector>

#include "ops/op.hpp"

namespace vorx::rt {

// An input of the group, read at each output element [n, c, y, x] as:
struct FusedLeaf {
    enum class Kind : uint8_t {
        same,         // [N, C, H, W]: element [n, c, y, x]
        per_channel,  // [N or 1, C, 1, 1]: element [n or 0, c]
        repeated,     // [N, C, H / fy, W / fx]: element [n, c, y / fy, x / fx]
    };
    Kind kind = Kind::same;
    int32_t fy = 1, fx = 1;
    bool one_image = false;  // per_channel with a batch of 1
};

// One operation: a = the left operand, b = the right, each an earlier node (>= 0) or a leaf
// (-1 - leaf index).
struct FusedNode {
    int32_t a = 0, b = 0;
    BinaryForm form;
};

struct FusedExpression {
    std::vector<FusedLeaf> leaves;  // in the order of the step's inputs
    std::vector<FusedNode> nodes;   // each after its operands; the last gives the output
};

// Limits of a group: operands held on the stack, a chunk of pixels at a time.
inline constexpr size_t kFusedMaxLeaves = 4;
inline constexpr size_t kFusedMaxNodes = 3;
inline constexpr int32_t kFusedMaxChannels = 1024;

// The step computing `e` into the NHWC output of logical extents `out` ([N, C, H, W]).
std::unique_ptr<Step> make_fused_elementwise_step(FusedExpression e, const Dims& out);

} // namespace vorx::rt
