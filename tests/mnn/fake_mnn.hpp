// A fake of the flat MNN functions for tests: linked in place of the real ones (the test
// program defines every MNN_* symbol, so the library's own definitions are never pulled in).
// "Model files" are registered by path; each loaded fake records what was done to it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mnn/mnn_c.h"

namespace vorx::fake_mnn {

// What a fake model looks like and how it behaves.
struct ModelSpec {
    std::vector<std::string> inputs{"x"};
    std::vector<std::string> outputs{"y"};
    // Output dimensions for the dimensions of the input that was fed; by default the same.
    std::function<std::vector<int32_t>(const std::vector<int32_t>&)> output_dims;
    // After a run, element j of output `name` holds output_base[name] + j (base 0 if absent).
    std::map<std::string, float> output_base;
    int failed_sessions = 0;  // this many session creations fail before one succeeds
    int32_t run_code = 0;
    bool copy_in_fails = false;
    bool copy_out_fails = false;
    bool list_null_entries = false;  // listings start with an unnamed entry and one without tensor
};

struct Schedule {
    int32_t forward_type = 0;
    int32_t num_threads = 0;
    bool has_backend = false;
    int32_t precision = 0;
    int32_t power = 0;
    int32_t memory = 0;
};

// What happened to the models loaded from one path.
struct Calls {
    int loads = 0;
    int destroyed = 0;
    std::vector<Schedule> session_attempts;
    std::vector<std::vector<int32_t>> resized_dims;  // each resizeTensor call
    std::vector<std::string> resized_tensors;
    int session_resizes = 0;
    int runs = 0;
    int waits = 0;
    std::string fed_tensor;  // the input most recently copied into
    std::vector<float> fed_data;
};

// Registers a fake model file: MNN_Interpreter_createFromFile(path) loads `spec`.
std::shared_ptr<Calls> install(const std::string& path, ModelSpec spec = {});
// Forgets every registered path.
void reset();
// Host tensors made by MNN_Tensor_create and not destroyed yet.
int live_host_tensors();
// A host tensor with any dimensions over a buffer of `allocated` floats (a tensor as a malformed
// model could report it); destroy it with MNN_Tensor_destroy.
MNN_Tensor* make_tensor(std::vector<int32_t> dims, size_t allocated);

} // namespace vorx::fake_mnn
