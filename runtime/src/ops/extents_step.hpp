// The step of the ops whose int32 output is known from the input extents alone (Shape, Rank):
// it writes values fixed when the session was planned.
#pragma once

#include <cstring>

#include "ops/op.hpp"

namespace vorx::rt {

class ExtentsStep final : public Step {
public:
    explicit ExtentsStep(Dims values) : values_(std::move(values)) {}
    void run(const StepIo& io) override {
        if (!values_.empty()) std::memcpy(io.out[0], values_.data(), values_.size() * sizeof(int32_t));
    }

private:
    Dims values_;
};

} // namespace vorx::rt
