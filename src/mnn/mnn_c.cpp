// The flat MNN functions over MNN's public class interface. Each call is guarded: an exception
// thrown below (an allocation failure, most likely) becomes the call's failure result. Argument
// values the MNN types cannot hold (a negative count, a mode outside its enumeration) are
// refused the same way instead of being passed on.
#include "mnn/mnn_c.h"

#include <MNN/Interpreter.hpp>
#include <MNN/Tensor.hpp>

#include <climits>
#include <map>
#include <new>
#include <string>
#include <vector>

static_assert(sizeof(int) == sizeof(int32_t), "MNN's dimensions are int; the flat interface passes int32_t");

namespace {

MNN::Interpreter* unwrap(MNN_Interpreter* interpreter) { return reinterpret_cast<MNN::Interpreter*>(interpreter); }
const MNN::Interpreter* unwrap(const MNN_Interpreter* interpreter) {
    return reinterpret_cast<const MNN::Interpreter*>(interpreter);
}
MNN::Session* unwrap(MNN_Session* session) { return reinterpret_cast<MNN::Session*>(session); }
const MNN::Session* unwrap(const MNN_Session* session) { return reinterpret_cast<const MNN::Session*>(session); }
MNN::Tensor* unwrap(MNN_Tensor* tensor) { return reinterpret_cast<MNN::Tensor*>(tensor); }
const MNN::Tensor* unwrap(const MNN_Tensor* tensor) { return reinterpret_cast<const MNN::Tensor*>(tensor); }
MNN_Tensor* wrap(MNN::Tensor* tensor) { return reinterpret_cast<MNN_Tensor*>(tensor); }

bool in_range(int32_t value, int32_t lo, int32_t hi) { return value >= lo && value <= hi; }

// The last forward type MNN declares (MNN_CONVERT_NEUROPILOT). Spelled as a number, so that a
// build against an MNN whose header ends earlier still compiles; any value up to it fits the
// enumeration's range.
constexpr int32_t kLastForwardType = 19;

// The dimensions a caller passes as a pointer and a count; false when they cannot be read.
bool read_dims(const int32_t* dims, int32_t count, std::vector<int>& out) {
    if (count < 0 || (count > 0 && dims == nullptr)) return false;
    out.assign(dims, dims + count);
    return true;
}

// The result storage of one listing function: the name copies and the entries pointing at them.
struct TensorListing {
    std::vector<std::string> names;
    std::vector<MNN_TensorInfo> entries;
};

// Lists `tensors` (a std::map, so in ascending byte order of the names) into `storage`. The new
// listing is built apart and then moved in: a moved vector keeps its buffer, so the name texts
// never move, and a failure while building leaves the earlier listing untouched.
const MNN_TensorInfo* list_tensors(const std::map<std::string, MNN::Tensor*>& tensors, TensorListing& storage,
                                   int32_t* count) {
    if (tensors.empty() || tensors.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
    TensorListing fresh;
    fresh.names.reserve(tensors.size());
    fresh.entries.reserve(tensors.size());
    for (const auto& [name, tensor] : tensors) {
        fresh.names.push_back(name);
        fresh.entries.push_back(MNN_TensorInfo{fresh.names.back().c_str(), wrap(tensor)});
    }
    storage = std::move(fresh);
    *count = static_cast<int32_t>(storage.entries.size());
    return storage.entries.data();
}

using TensorMapGetter = const std::map<std::string, MNN::Tensor*>& (MNN::Interpreter::*)(const MNN::Session*) const;

// The body of the two listing functions, over the session's inputs or outputs.
const MNN_TensorInfo* list_session_tensors(TensorMapGetter getter, const MNN_Interpreter* interpreter,
                                           const MNN_Session* session, TensorListing& storage, int32_t* count) {
    if (count == nullptr) return nullptr;
    *count = 0;
    if (interpreter == nullptr || session == nullptr) return nullptr;
    try {
        return list_tensors((unwrap(interpreter)->*getter)(unwrap(session)), storage, count);
    } catch (...) {
        *count = 0;
        return nullptr;
    }
}

using TensorGetter = MNN::Tensor* (MNN::Interpreter::*)(const MNN::Session*, const char*);

// The body of the two look-ups by name. MNN reads a null name as "the first one"; here it
// finds nothing.
MNN_Tensor* find_session_tensor(TensorGetter getter, MNN_Interpreter* interpreter, const MNN_Session* session,
                                const char* name) {
    if (interpreter == nullptr || session == nullptr || name == nullptr) return nullptr;
    try {
        return wrap((unwrap(interpreter)->*getter)(unwrap(session), name));
    } catch (...) {
        return nullptr;
    }
}

} // namespace

extern "C" {

MNN_Interpreter* MNN_Interpreter_createFromFile(const char* path) {
    if (path == nullptr) return nullptr;
    try {
        return reinterpret_cast<MNN_Interpreter*>(MNN::Interpreter::createFromFile(path));
    } catch (...) {
        return nullptr;
    }
}

void MNN_Interpreter_destroy(MNN_Interpreter* interpreter) {
    if (interpreter == nullptr) return;
    try {
        MNN::Interpreter::destroy(unwrap(interpreter));
    } catch (...) {
    }
}

MNN_Session* MNN_Interpreter_createSession(MNN_Interpreter* interpreter, const MNN_ScheduleConfig* config) {
    if (interpreter == nullptr || config == nullptr) return nullptr;
    if (!in_range(config->forward_type, MNN_FORWARD_CPU, kLastForwardType)) return nullptr;
    const MNN_BackendConfig* modes = config->backend;
    if (modes != nullptr &&
        (!in_range(modes->precision, MNN::BackendConfig::Precision_Normal, MNN::BackendConfig::Precision_Low_BF16) ||
         !in_range(modes->power, MNN::BackendConfig::Power_Normal, MNN::BackendConfig::Power_Low) ||
         !in_range(modes->memory, MNN::BackendConfig::Memory_Normal, MNN::BackendConfig::Memory_Low))) {
        return nullptr;
    }
    try {
        MNN::ScheduleConfig schedule;  // no saved tensors, whole graph
        schedule.type = static_cast<MNNForwardType>(config->forward_type);
        schedule.numThread = config->num_threads;  // MNN clamps it to 1..32 itself
        schedule.path.mode = MNN::ScheduleConfig::Path::Op;
        schedule.backupType = MNN_FORWARD_CPU;
        MNN::BackendConfig backend;
        if (modes != nullptr) {
            backend.precision = static_cast<MNN::BackendConfig::PrecisionMode>(modes->precision);
            backend.power = static_cast<MNN::BackendConfig::PowerMode>(modes->power);
            backend.memory = static_cast<MNN::BackendConfig::MemoryMode>(modes->memory);
            backend.sharedContext = nullptr;
            schedule.backendConfig = &backend;
        }
        return reinterpret_cast<MNN_Session*>(unwrap(interpreter)->createSession(schedule));
    } catch (...) {
        return nullptr;
    }
}

void MNN_Interpreter_resizeSession(MNN_Interpreter* interpreter, MNN_Session* session) {
    if (interpreter == nullptr || session == nullptr) return;
    try {
        unwrap(interpreter)->resizeSession(unwrap(session));
    } catch (...) {
    }
}

int32_t MNN_Interpreter_runSession(const MNN_Interpreter* interpreter, MNN_Session* session) {
    if (interpreter == nullptr || session == nullptr) return MNN::INVALID_VALUE;
    try {
        return static_cast<int32_t>(unwrap(interpreter)->runSession(unwrap(session)));
    } catch (const std::bad_alloc&) {
        return MNN::OUT_OF_MEMORY;
    } catch (...) {
        return MNN::INVALID_VALUE;
    }
}

MNN_Tensor* MNN_Interpreter_getSessionInput(MNN_Interpreter* interpreter, const MNN_Session* session,
                                            const char* name) {
    return find_session_tensor(&MNN::Interpreter::getSessionInput, interpreter, session, name);
}

MNN_Tensor* MNN_Interpreter_getSessionOutput(MNN_Interpreter* interpreter, const MNN_Session* session,
                                             const char* name) {
    return find_session_tensor(&MNN::Interpreter::getSessionOutput, interpreter, session, name);
}

const MNN_TensorInfo* MNN_Interpreter_getSessionInputAll(const MNN_Interpreter* interpreter,
                                                         const MNN_Session* session, int32_t* count) {
    static TensorListing storage;
    return list_session_tensors(&MNN::Interpreter::getSessionInputAll, interpreter, session, storage, count);
}

const MNN_TensorInfo* MNN_Interpreter_getSessionOutputAll(const MNN_Interpreter* interpreter,
                                                          const MNN_Session* session, int32_t* count) {
    static TensorListing storage;
    return list_session_tensors(&MNN::Interpreter::getSessionOutputAll, interpreter, session, storage, count);
}

void MNN_Interpreter_resizeTensor(MNN_Interpreter* interpreter, MNN_Tensor* tensor, const int32_t* dims,
                                  int32_t count) {
    if (interpreter == nullptr || tensor == nullptr) return;
    try {
        std::vector<int> shape;
        if (!read_dims(dims, count, shape)) return;
        unwrap(interpreter)->resizeTensor(unwrap(tensor), shape);
    } catch (...) {
    }
}

MNN_Tensor* MNN_Tensor_create(int32_t count, const int32_t* dims, int32_t type_code) {
    try {
        std::vector<int> shape;
        if (!read_dims(dims, count, shape)) return nullptr;
        halide_type_t type = halide_type_of<float>();
        if (type_code == 0) type = halide_type_of<int32_t>();
        if (type_code == 1) type = halide_type_of<uint32_t>();
        return wrap(MNN::Tensor::create(shape, type, nullptr, MNN::Tensor::CAFFE));
    } catch (...) {
        return nullptr;
    }
}

void MNN_Tensor_destroy(MNN_Tensor* tensor) {
    if (tensor == nullptr) return;
    try {
        MNN::Tensor::destroy(unwrap(tensor));
    } catch (...) {
    }
}

int32_t MNN_Tensor_copyFromHostTensor(MNN_Tensor* tensor, const MNN_Tensor* host) {
    if (tensor == nullptr || host == nullptr) return 0;
    try {
        return unwrap(tensor)->copyFromHostTensor(unwrap(host)) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int32_t MNN_Tensor_copyToHostTensor(const MNN_Tensor* tensor, MNN_Tensor* host) {
    if (tensor == nullptr || host == nullptr) return 0;
    try {
        return unwrap(tensor)->copyToHostTensor(unwrap(host)) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

void* MNN_Tensor_getHost(const MNN_Tensor* tensor) {
    if (tensor == nullptr) return nullptr;
    return unwrap(tensor)->host<void>();
}

const int32_t* MNN_Tensor_getDimensions(const MNN_Tensor* tensor, int32_t* count) {
    if (count == nullptr) return nullptr;
    *count = 0;
    if (tensor == nullptr) return nullptr;
    try {
        static std::vector<int32_t> storage;
        const std::vector<int> shape = unwrap(tensor)->shape();
        if (shape.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
        storage = std::vector<int32_t>(shape.begin(), shape.end());
        *count = static_cast<int32_t>(storage.size());
        return storage.data();
    } catch (...) {
        *count = 0;
        return nullptr;
    }
}

int32_t MNN_Tensor_wait(MNN_Tensor* tensor, int32_t map_type, int32_t finish) {
    // MNN knows two map types; anything else is refused rather than cast into its enumeration.
    if (tensor == nullptr || !in_range(map_type, MNN::Tensor::MAP_TENSOR_WRITE, MNN::Tensor::MAP_TENSOR_READ)) {
        return -1;
    }
    try {
        return unwrap(tensor)->wait(static_cast<MNN::Tensor::MapType>(map_type), finish != 0);
    } catch (...) {
        return -1;
    }
}

} // extern "C"
