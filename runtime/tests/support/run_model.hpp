// Runs a model through the MNN interface, for tests: load from bytes, one session, inputs by
// name (resized to their data's extents), every output copied out.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vorx::rt::testing {

// Float or int32 elements (int32 values are held exactly in `ints`).
struct HostTensor {
    std::vector<int> dims;
    std::vector<float> values;
    std::vector<int32_t> ints;
    bool is_int = false;
};

struct RunResult {
    bool loaded = false;    // createFromBuffer gave an interpreter
    bool created = false;   // createSession gave a session
    int code = -1;          // runSession's code
    std::map<std::string, HostTensor> outputs;
};

RunResult run_model(const std::vector<uint8_t>& file, const std::map<std::string, HostTensor>& inputs,
                    int threads = 1);

// A float tensor.
inline HostTensor host(std::vector<int> dims, std::vector<float> values) {
    return HostTensor{std::move(dims), std::move(values), {}, false};
}

} // namespace vorx::rt::testing
