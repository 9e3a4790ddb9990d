// MNN::Interpreter over the runtime: loading, sessions, tensor look-ups and runs. No C++
// exception leaves these functions: failures are reported by null, false or an error code,
// with a notice on standard error.
#include <MNN/Interpreter.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <span>

#include "api/tensor_state.hpp"
#include "core/notice.hpp"
#include "exec/session.hpp"
#include "exec/thread_team.hpp"
#include "graph/model.hpp"

namespace MNN {

// The handle of a session.
class Session {
public:
    // The wrapper owns the runtime session through impl. The interpreter keeps each wrapper in its
    // sessions list, so a Session pointer it hands out stays valid until releaseSession or the
    // interpreter's destruction.
    explicit Session(std::unique_ptr<vorx::rt::Session> s) : impl(std::move(s)) {}
    std::unique_ptr<vorx::rt::Session> impl;
};

} // namespace MNN

namespace vorx::rt {

// Members are destroyed in reverse order of declaration, so every session is destroyed before the
// model it was created from.
struct InterpreterState {
    std::unique_ptr<Model> model;
    std::vector<std::unique_ptr<MNN::Session>> sessions;
};

namespace {

// An empty map that outlives every call, so the getters can return a reference for a null session
// without it dangling.
const std::map<std::string, MNN::Tensor*> kNoTensors;

// On a parse failure this prints the error's message and returns null. On success the state starts
// with no sessions.
std::unique_ptr<InterpreterState> load_state(std::span<const uint8_t> bytes) {
    Result<std::unique_ptr<Model>> model = load_model(bytes);
    if (!model) {
        notice("%s", model.error().message.c_str());
        return nullptr;
    }
    return std::make_unique<InterpreterState>(InterpreterState{std::move(*model), {}});
}

// A file's bytes, read into memory that is not zeroed first.
struct FileBytes {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    std::span<const uint8_t> span() const { return {data.get(), size}; }
};

// Closes a descriptor when dropped.
struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

// The whole file, or nothing after a notice. It is opened without waiting, so that a FIFO
// without a writer cannot hold the caller, and only a regular file is read.
std::optional<FileBytes> read_file(const char* path) {
    int fd;
    do {
        // The open is retried while a signal interrupts it. O_CLOEXEC keeps the descriptor out of
        // programs started by exec. O_NOCTTY stops a terminal device from becoming the controlling
        // terminal.
        fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    struct stat info {};
    // fstat runs on the opened descriptor rather than the path, so the file that is checked is the
    // same one that is read. Directories, FIFOs and devices are refused here.
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0) ::close(fd);
        notice("Can't open file:%s", path);
        notice("Create interpreter failed, open %s error", path);
        return std::nullopt;
    }
    // From here on, every return closes the descriptor through the closer.
    const FdCloser closer{fd};
    if (info.st_size == 0) {
        notice("Create interpreter failed, %s is empty", path);
        return std::nullopt;
    }
    // Files of 2^31 bytes or more are refused before any allocation. A file of 2147483648 bytes
    // fails here, while one of 2147483647 bytes goes on.
    if (info.st_size >= (int64_t{1} << 31)) {
        notice("Invalidate buffer to create MNN Module");
        return std::nullopt;
    }
    // The memory starts uninitialised. The loop below either fills every byte or the function
    // returns nullopt, so unfilled bytes are never used.
    FileBytes bytes{std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(info.st_size)),
                    static_cast<size_t>(info.st_size)};
    for (size_t done = 0; done < bytes.size;) {
        // read may return fewer bytes than asked, so done advances until all size bytes are in.
        const ssize_t got = ::read(fd, bytes.data.get() + done, bytes.size - done);
        if (got < 0 && errno == EINTR) continue;
        // A result of 0 means the file ended before st_size bytes, for example when it shrank
        // after fstat. This is reported like a read error.
        if (got <= 0) {
            notice("Create interpreter failed, read %s error", path);
            return std::nullopt;
        }
        done += static_cast<size_t>(got);
    }
    return bytes;
}

} // namespace
} // namespace vorx::rt

namespace MNN {

using vorx::rt::notice;

Interpreter::Interpreter(vorx::rt::InterpreterState* state) : mState(state) {}

Interpreter::~Interpreter() { delete mState; }

// The function-try-block turns any exception, such as a failed allocation of the file's bytes,
// into a null result with a notice.
Interpreter* Interpreter::createFromFile(const char* file) try {
    if (file == nullptr) {
        notice("NULL file for create interpreter");
        return nullptr;
    }
    std::optional<vorx::rt::FileBytes> bytes = vorx::rt::read_file(file);
    if (!bytes) return nullptr;
    std::unique_ptr<vorx::rt::InterpreterState> state = vorx::rt::load_state(bytes->span());
    // The allocation of the Interpreter is sequenced before its argument is evaluated. If that
    // allocation throws, release has not run yet, so the unique_ptr still frees the state.
    return state ? new Interpreter(state.release()) : nullptr;
} catch (...) {
    notice("Create interpreter failed: out of memory");
    return nullptr;
}

Interpreter* Interpreter::createFromBuffer(const void* buffer, size_t size) try {
    // Null or empty input is refused before parsing.
    if (buffer == nullptr || size == 0) {
        notice("Buffer is null for create interpreter");
        return nullptr;
    }
    std::unique_ptr<vorx::rt::InterpreterState> state =
        vorx::rt::load_state(std::span<const uint8_t>(static_cast<const uint8_t*>(buffer), size));
    return state ? new Interpreter(state.release()) : nullptr;
} catch (...) {
    notice("Create interpreter failed: out of memory");
    return nullptr;
}

void Interpreter::destroy(Interpreter* net) { delete net; }

// The session is built from the interpreter's model and kept in its list. The raw pointer returned
// belongs to the interpreter.
Session* Interpreter::createSession(const ScheduleConfig& config) try {
    if (!config.path.inputs.empty() || !config.path.outputs.empty()) {
        notice("Sessions limited to a sub-path are not supported");
        return nullptr;
    }
    // Any type other than CPU or AUTO only prints a notice, and the session is still created on
    // the CPU.
    if (config.type != MNN_FORWARD_CPU && config.type != MNN_FORWARD_AUTO) {
        notice("Can't Find type=%d backend, use %d instead", static_cast<int>(config.type), static_cast<int>(MNN_FORWARD_CPU));
    }
    vorx::rt::SessionOptions options;
    options.threads = vorx::rt::clamp_threads(config.numThread);
    options.save_tensors = config.saveTensors;
    std::unique_ptr<vorx::rt::Session> impl = vorx::rt::Session::create(*mState->model, options);
    if (!impl) return nullptr;
    mState->sessions.push_back(std::make_unique<Session>(std::move(impl)));
    return mState->sessions.back().get();
} catch (...) {
    notice("Create session failed: out of memory");
    return nullptr;
}

// This is a linear search by pointer. A pointer that did not come from this interpreter, or was
// already released, returns false and frees nothing.
bool Interpreter::releaseSession(Session* session) {
    for (auto it = mState->sessions.begin(); it != mState->sessions.end(); ++it) {
        if (it->get() == session) {
            mState->sessions.erase(it);
            return true;
        }
    }
    return false;
}

void Interpreter::resizeTensor(Tensor* tensor, const std::vector<int>& dims) try {
    if (tensor == nullptr) return;
    vorx::rt::Session* owner = vorx::rt::TensorState::of(*tensor).session;
    // Only a session tensor is resized. A host tensor has a null session and is ignored without a
    // notice.
    if (owner != nullptr) owner->resize_tensor(*tensor, dims);
} catch (...) {
    notice("Resize tensor failed: out of memory");
}

// The four sizes are ordered to match the tensor's dimension type. For example, (1, 3, 224, 224)
// becomes {1, 224, 224, 3} on an NHWC tensor and {1, 3, 224, 224} on any other, including
// CAFFE_C4.
void Interpreter::resizeTensor(Tensor* tensor, int batch, int channel, int height, int width) {
    if (tensor == nullptr) return;
    if (tensor->getDimensionType() == Tensor::TENSORFLOW) {
        resizeTensor(tensor, std::vector<int>{batch, height, width, channel});
    } else {
        resizeTensor(tensor, std::vector<int>{batch, channel, height, width});
    }
}

void Interpreter::resizeSession(Session* session) try {
    if (session != nullptr) session->impl->resize();
} catch (...) {
    notice("Resize session failed: out of memory");
}

// A null session gives INVALID_VALUE, and an exception during the run gives OUT_OF_MEMORY.
ErrorCode Interpreter::runSession(Session* session) const try {
    return session != nullptr ? session->impl->run() : INVALID_VALUE;
} catch (...) {
    notice("Run session failed: out of memory");
    return OUT_OF_MEMORY;
}

Tensor* Interpreter::getSessionInput(const Session* session, const char* name) {
    if (session == nullptr) return nullptr;
    const auto& inputs = session->impl->inputs();
    // A null name selects the first entry in map order, which is the lowest name by string
    // comparison. This is not necessarily the model's first input.
    if (name == nullptr) return inputs.empty() ? nullptr : inputs.begin()->second;
    const auto it = inputs.find(name);
    if (it == inputs.end()) {
        notice("Error: can't find input: %s", name);
        return nullptr;
    }
    return it->second;
}

Tensor* Interpreter::getSessionOutput(const Session* session, const char* name) {
    if (session == nullptr) return nullptr;
    const auto& outputs = session->impl->outputs();
    // The same rule applies here: a null name gives the lowest output name, not the model's first
    // output.
    if (name == nullptr) return outputs.empty() ? nullptr : outputs.begin()->second;
    const auto it = outputs.find(name);
    if (it == outputs.end()) {
        notice("Error: can't find output: %s", name);
        return nullptr;
    }
    return it->second;
}

// The reference points into the session and stays valid only while that session lives.
const std::map<std::string, Tensor*>& Interpreter::getSessionInputAll(const Session* session) const {
    return session != nullptr ? session->impl->inputs() : vorx::rt::kNoTensors;
}

const std::map<std::string, Tensor*>& Interpreter::getSessionOutputAll(const Session* session) const {
    return session != nullptr ? session->impl->outputs() : vorx::rt::kNoTensors;
}

// The string lives in the model, so the pointer stays valid as long as the interpreter.
const char* Interpreter::bizCode() const { return mState->model->biz_code.c_str(); }

const char* Interpreter::uuid() const { return mState->model->uuid.c_str(); }

} // namespace MNN
