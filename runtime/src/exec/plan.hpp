// A session planned for fixed input shapes: the steps in order with their buffers resolved,
// the arena they share and the values computed while planning. Running it only runs steps.
#pragma once

#include <memory>
#include <vector>

#include "core/aligned_buffer.hpp"
#include "ops/op.hpp"

namespace vorx::rt {

struct PlannedStep {
    std::unique_ptr<Step> step;
    std::vector<const void*> in;
    std::vector<void*> out;
    void* scratch = nullptr;
    int32_t op = -1;  // the model op it runs (-1 for a layout conversion or an output copy)
};

struct Plan {
    std::vector<ValueInfo> values;      // per tensor: extents after planning (null data)
    std::vector<PlannedStep> steps;
    AlignedBuffer arena;
    std::vector<AlignedBuffer> folded;  // values computed while planning

    void run() {
        for (PlannedStep& s : steps) s.step->run(StepIo{s.in, s.out, s.scratch});
    }
};

} // namespace vorx::rt
