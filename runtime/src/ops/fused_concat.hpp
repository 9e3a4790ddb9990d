// A channel concatenation of NHWC tensors whose inputs may be nearest-neighbour resizes by whole
// factors, read from the small tensors they resize: the detection network joins three upsampled
// pyramid levels and a full-size one, and writes the upsampled maps once, in place, instead of
// once on their own and once more into the joined tensor.
#pragma once

#include <memory>
#include <vector>

#include "ops/fused_elementwise.hpp"

namespace vorx::rt {

// Input i is read as `parts[i]` (same: [N, C_i, H, W]; repeated: [N, C_i, H / fy, W / fx]) with
// C_i = channels[i]; the output is [N, sum C_i, H, W], all NHWC.
std::unique_ptr<Step> make_fused_concat_step(std::vector<FusedLeaf> parts, std::vector<int32_t> channels,
                                             const Dims& out);

} // namespace vorx::rt
