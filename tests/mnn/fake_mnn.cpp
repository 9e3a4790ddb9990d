// The fake flat MNN functions: in-memory interpreters, one session each, and float tensors.
#include "fake_mnn.hpp"

#include <algorithm>
#include <cstring>

using vorx::fake_mnn::Calls;
using vorx::fake_mnn::ModelSpec;

// One type serves two roles. Host tensors have host set and no owner; session tensors have an
// owning interpreter and host unset. Both kinds keep their data as floats.
struct MNN_Tensor {
    std::string name;
    bool host = false;
    MNN_Interpreter* owner = nullptr;  // of a session tensor
    std::vector<int32_t> dims;
    std::vector<float> data;
};

struct MNN_Session {
    MNN_Interpreter* owner = nullptr;
};

// Each interpreter embeds its only session. The session counts as created once has_session is set,
// and failures_left counts down the session creations still due to fail.
struct MNN_Interpreter {
    ModelSpec spec;
    std::shared_ptr<Calls> calls;
    MNN_Session session;
    bool has_session = false;
    int failures_left = 0;
    // The tensors are kept in std::map, so listings come out sorted by name byte by byte.
    std::map<std::string, MNN_Tensor> inputs;
    std::map<std::string, MNN_Tensor> outputs;
};

namespace vorx::fake_mnn {
namespace {

// The spec is copied into each interpreter at load. The Calls are shared, so every interpreter
// loaded from one path reports into the same record.
struct Installed {
    ModelSpec spec;
    std::shared_ptr<Calls> calls;
};

// The registry is a function-local static, so registrations outlive a test until reset() clears
// them.
std::map<std::string, Installed>& registry() {
    static std::map<std::string, Installed> models;
    return models;
}

// The count is raised by make_tensor and lowered by MNN_Tensor_destroy for each non-null tensor.
int& host_tensor_count() {
    static int count = 0;
    return count;
}

// The element count of `dims`, or -1 when a dimension is negative. Rank 0 holds one element.
int64_t product(const std::vector<int32_t>& dims) {
    // For example, {1, 3, 2} gives 6, {0, 5} gives 0 and {} gives 1.
    int64_t n = 1;
    for (int32_t d : dims) {
        if (d < 0) return -1;
        n *= d;
    }
    return n;
}

// Session tensors get one element more than they need, so that a zero-sized tensor still has
// a host pointer, as a real allocation would.
void reshape(MNN_Tensor& tensor, std::vector<int32_t> dims) {
    const int64_t n = product(dims);
    tensor.dims = std::move(dims);
    // A negative count allocates just the spare element: −1 gives 1 float, and {2, 2} gives 5.
    tensor.data.assign(static_cast<size_t>(std::max<int64_t>(n, 0)) + 1, 0.0f);
}

bool owns(const MNN_Interpreter* interpreter, const MNN_Session* session) {
    // Only the interpreter's own embedded session qualifies, and only after a session creation has
    // succeeded.
    return interpreter != nullptr && interpreter->has_session && session == &interpreter->session;
}

// A copy works between a session tensor and a host tensor of the same element count.
bool copyable(const MNN_Tensor* tensor, const MNN_Tensor* host) {
    // The destination's owner check and the source's host flag fix the direction of the copy.
    return tensor->owner != nullptr && host->host && product(tensor->dims) == product(host->dims);
}

struct Listing {
    std::vector<std::string> names;
    std::vector<MNN_TensorInfo> entries;
};

// The entries point into storage, so a listing stays valid until the next listing that reuses the
// same storage.
const MNN_TensorInfo* list(std::map<std::string, MNN_Tensor>& tensors, bool with_null_entries, Listing& storage,
                           int32_t* count) {
    // This gives the unnamed leading entry a tensor to point at.
    static MNN_Tensor orphan;
    *count = static_cast<int32_t>(tensors.size());
    // An empty map returns null with a count of 0 and leaves storage alone, so a pointer from an
    // earlier listing still reads the same names.
    if (tensors.empty()) return nullptr;
    storage.names.clear();
    storage.entries.clear();
    // Reserving one slot more than the tensors covers the extra "0" name, so push_back never
    // reallocates. The c_str pointers already stored in entries therefore stay valid.
    storage.names.reserve(tensors.size() + 1);
    // In this mode the first entry has a tensor but no name, and the second has the name "0" but
    // no tensor. Both count in the result.
    if (with_null_entries) {
        storage.names.push_back("0");
        storage.entries.push_back({nullptr, &orphan});
        storage.entries.push_back({storage.names.back().c_str(), nullptr});
    }
    for (auto& [name, tensor] : tensors) {
        storage.names.push_back(name);
        storage.entries.push_back({storage.names.back().c_str(), &tensor});
    }
    *count = static_cast<int32_t>(storage.entries.size());
    return storage.entries.data();
}

} // namespace

// Installing replaces any earlier spec for the path and starts fresh Calls. Interpreters already
// loaded keep reporting into the old Calls they hold.
std::shared_ptr<Calls> install(const std::string& path, ModelSpec spec) {
    auto calls = std::make_shared<Calls>();
    registry()[path] = Installed{std::move(spec), calls};
    return calls;
}

// Calls already returned to tests or held by interpreters stay alive through their shared
// pointers.
void reset() { registry().clear(); }

int live_host_tensors() { return host_tensor_count(); }

// The buffer size is independent of dims, so a test can make a tensor whose shape claims more
// elements than it holds. Such a tensor counts as a live host tensor.
MNN_Tensor* make_tensor(std::vector<int32_t> dims, size_t allocated) {
    auto* tensor = new MNN_Tensor{"", true, nullptr, std::move(dims), std::vector<float>(allocated, 0.0f)};
    ++host_tensor_count();
    return tensor;
}

} // namespace vorx::fake_mnn

using namespace vorx::fake_mnn;

extern "C" {

// Only registered paths load. An unknown path returns null and counts nothing.
MNN_Interpreter* MNN_Interpreter_createFromFile(const char* path) {
    const auto found = registry().find(path);
    if (found == registry().end()) return nullptr;
    auto* interpreter = new MNN_Interpreter;
    interpreter->spec = found->second.spec;
    interpreter->calls = found->second.calls;
    // runSession reaches the mutable interpreter through this back pointer, because it receives
    // the interpreter as const.
    interpreter->session.owner = interpreter;
    interpreter->failures_left = interpreter->spec.failed_sessions;
    for (const std::string& name : interpreter->spec.inputs) {
        MNN_Tensor& tensor = interpreter->inputs[name];
        tensor.name = name;
        tensor.owner = interpreter;
        // Inputs start as 1 × 1 × 1 × 1. Outputs start with zero elements until a run, yet reshape
        // still gives them one float, so their host pointer is not null.
        reshape(tensor, {1, 1, 1, 1});
    }
    for (const std::string& name : interpreter->spec.outputs) {
        MNN_Tensor& tensor = interpreter->outputs[name];
        tensor.name = name;
        tensor.owner = interpreter;
        reshape(tensor, {0, 0, 0, 0});
    }
    ++interpreter->calls->loads;
    return interpreter;
}

void MNN_Interpreter_destroy(MNN_Interpreter* interpreter) {
    if (interpreter == nullptr) return;
    // A null handle is ignored and not counted as destroyed.
    ++interpreter->calls->destroyed;
    delete interpreter;
}

MNN_Session* MNN_Interpreter_createSession(MNN_Interpreter* interpreter, const MNN_ScheduleConfig* config) {
    // The schedule records the config as passed: the thread count, whether a backend record was
    // given, and its three modes. Without a backend the modes stay 0. The config itself is read
    // without a null check.
    Schedule schedule{config->forward_type, config->num_threads, config->backend != nullptr, 0, 0, 0};
    if (config->backend != nullptr) {
        schedule.precision = config->backend->precision;
        schedule.power = config->backend->power;
        schedule.memory = config->backend->memory;
    }
    // Each attempt is recorded, including those about to fail.
    interpreter->calls->session_attempts.push_back(schedule);
    // With failed_sessions = 2, the first two calls return null and the third succeeds.
    if (interpreter->failures_left > 0) {
        --interpreter->failures_left;
        return nullptr;
    }
    // Each successful call returns the same embedded session.
    interpreter->has_session = true;
    return &interpreter->session;
}

void MNN_Interpreter_resizeSession(MNN_Interpreter* interpreter, MNN_Session* session) {
    // Resizing another interpreter's session, or one not yet created, changes nothing.
    if (owns(interpreter, session)) ++interpreter->calls->session_resizes;
}

int32_t MNN_Interpreter_runSession(const MNN_Interpreter* interpreter, MNN_Session* session) {
    if (!owns(interpreter, session)) return 5;
    MNN_Interpreter* self = session->owner;
    ++self->calls->runs;
    // The run is counted before the configured code is returned, and the outputs are then left as
    // they were.
    if (self->spec.run_code != 0) return self->spec.run_code;
    // The most recent input copied into decides the output shape. With no feed, the dims are
    // empty, which is rank 0 with one element.
    const auto fed = self->inputs.find(self->calls->fed_tensor);
    const std::vector<int32_t> input_dims = fed != self->inputs.end() ? fed->second.dims : std::vector<int32_t>{};
    for (auto& [name, tensor] : self->outputs) {
        // With no output_dims function, each output takes the fed input's shape.
        reshape(tensor, self->spec.output_dims ? self->spec.output_dims(input_dims) : input_dims);
        const auto base = self->spec.output_base.find(name);
        const float start = base != self->spec.output_base.end() ? base->second : 0.0f;
        // The spare element is filled too. Base 10 with dims {1, 3} gives 10, 11, 12, then 13 in
        // the spare slot.
        for (size_t j = 0; j < tensor.data.size(); ++j) tensor.data[j] = start + static_cast<float>(j);
    }
    return 0;
}

MNN_Tensor* MNN_Interpreter_getSessionInput(MNN_Interpreter* interpreter, const MNN_Session* session,
                                            const char* name) {
    if (!owns(interpreter, session)) return nullptr;
    const auto found = interpreter->inputs.find(name);
    return found != interpreter->inputs.end() ? &found->second : nullptr;
}

MNN_Tensor* MNN_Interpreter_getSessionOutput(MNN_Interpreter* interpreter, const MNN_Session* session,
                                             const char* name) {
    if (!owns(interpreter, session)) return nullptr;
    const auto found = interpreter->outputs.find(name);
    return found != interpreter->outputs.end() ? &found->second : nullptr;
}

const MNN_TensorInfo* MNN_Interpreter_getSessionInputAll(const MNN_Interpreter* interpreter,
                                                         const MNN_Session* session, int32_t* count) {
    // Input listings have their own static storage, so an output listing never disturbs them. The
    // next input listing overwrites it.
    static Listing storage;
    *count = 0;
    if (!owns(interpreter, session)) return nullptr;
    return list(session->owner->inputs, interpreter->spec.list_null_entries, storage, count);
}

const MNN_TensorInfo* MNN_Interpreter_getSessionOutputAll(const MNN_Interpreter* interpreter,
                                                          const MNN_Session* session, int32_t* count) {
    // Output listings have separate storage from input listings.
    static Listing storage;
    *count = 0;
    if (!owns(interpreter, session)) return nullptr;
    return list(session->owner->outputs, interpreter->spec.list_null_entries, storage, count);
}

void MNN_Interpreter_resizeTensor(MNN_Interpreter* interpreter, MNN_Tensor* tensor, const int32_t* dims,
                                  int32_t count) {
    // The shape and tensor name are recorded before the reshape. Zero dims with a null pointer
    // give an empty shape, that is rank 0.
    std::vector<int32_t> shape(dims, dims + count);
    interpreter->calls->resized_dims.push_back(shape);
    interpreter->calls->resized_tensors.push_back(tensor->name);
    reshape(*tensor, std::move(shape));
}

// The type code is ignored and every tensor holds floats. A negative dimension returns null.
MNN_Tensor* MNN_Tensor_create(int32_t count, const int32_t* dims, int32_t /*type_code*/) {
    std::vector<int32_t> shape(dims, dims + count);
    const int64_t n = product(shape);
    if (n < 0) return nullptr;
    // One spare float is allocated, as reshape does for session tensors.
    return make_tensor(std::move(shape), static_cast<size_t>(n) + 1);
}

void MNN_Tensor_destroy(MNN_Tensor* tensor) {
    if (tensor == nullptr) return;
    --host_tensor_count();
    delete tensor;
}

int32_t MNN_Tensor_copyFromHostTensor(MNN_Tensor* tensor, const MNN_Tensor* host) {
    // The copy returns 0 when the target is not a session tensor, the source is not a host tensor,
    // the element counts differ, or the spec forces failure. Only the counted elements are copied,
    // not the spare one.
    if (!copyable(tensor, host) || tensor->owner->spec.copy_in_fails) return 0;
    const auto n = static_cast<size_t>(product(tensor->dims));
    std::copy_n(host->data.begin(), n, tensor->data.begin());
    // The tensor name and values are recorded so tests can check them, and runSession takes its
    // output shape from this name.
    tensor->owner->calls->fed_tensor = tensor->name;
    tensor->owner->calls->fed_data.assign(host->data.begin(), host->data.begin() + static_cast<ptrdiff_t>(n));
    return 1;
}

int32_t MNN_Tensor_copyToHostTensor(const MNN_Tensor* tensor, MNN_Tensor* host) {
    if (!copyable(tensor, host) || tensor->owner->spec.copy_out_fails) return 0;
    // Only the counted elements are copied, so the host tensor's spare float is left as it was.
    std::copy_n(tensor->data.begin(), static_cast<size_t>(product(tensor->dims)), host->data.begin());
    return 1;
}

void* MNN_Tensor_getHost(const MNN_Tensor* tensor) {
    // Only a tensor built by make_tensor with zero floats has empty data. Tensors from reshape and
    // MNN_Tensor_create always have at least one.
    return tensor->data.empty() ? nullptr : const_cast<float*>(tensor->data.data());
}

const int32_t* MNN_Tensor_getDimensions(const MNN_Tensor* tensor, int32_t* count) {
    // One static buffer serves every tensor, so the returned pointer is valid only until the next
    // call.
    static std::vector<int32_t> storage;
    storage = tensor->dims;
    *count = static_cast<int32_t>(storage.size());
    return storage.data();
}

int32_t MNN_Tensor_wait(MNN_Tensor* tensor, int32_t /*map_type*/, int32_t /*finish*/) {
    // Only waits on session tensors are counted. Every wait returns 0.
    if (tensor->owner != nullptr) ++tensor->owner->calls->waits;
    return 0;
}

} // extern "C"
