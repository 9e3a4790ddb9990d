// A loaded model: the tensors by name, the ops in execution order with their decoded
// parameters, and the output names. Immutable once loaded (except the kernels that
// conv-like ops make on first use), shared by the interpreter's sessions.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/status.hpp"
#include "ops/op.hpp"

namespace vorx::rt {

struct ModelOp {
    int32_t type = 0;
    std::string name;
    std::vector<int32_t> inputs, outputs;  // tensor indices
    std::unique_ptr<Op> op;                // null when the runtime cannot run this op
    std::string unsupported;               // then: why
};

struct Model {
    std::vector<std::string> tensor_names;
    std::vector<ModelOp> ops;              // in execution order
    std::vector<int32_t> producer;         // per tensor: the index of the op that makes it
    std::vector<std::string> output_names; // the file's declared outputs
    std::string biz_code;
    std::string uuid;
};

// Reads a model from the bytes of a file. Every structural and semantic inconsistency
// (see format/loader.cpp) fails; ops the runtime does not run load with their reason.
Result<std::unique_ptr<Model>> load_model(std::span<const uint8_t> bytes);

} // namespace vorx::rt
