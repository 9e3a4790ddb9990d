// Loading a model file and running it in sessions, as MNN's class interface offers it.
//
// The built-in runtime runs on the CPU only, in float32. A model file is untrusted input:
// createFromFile returns null for anything it cannot verify, and createSession,
// resizeSession and runSession report unsupported or inconsistent graphs instead of running them.
#ifndef VORX_MNN_INTERPRETER_HPP
#define VORX_MNN_INTERPRETER_HPP

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include <MNN/ErrorCode.hpp>
#include <MNN/MNNForwardType.h>
#include <MNN/Tensor.hpp>

namespace vorx::rt {
struct InterpreterState;
}

namespace MNN {

struct ScheduleConfig {
    // Extra tensors to keep as outputs, by name.
    std::vector<std::string> saveTensors;
    MNNForwardType type = MNN_FORWARD_CPU;
    union {
        int numThread = 4;
        int mode;
    };
    struct Path {
        std::vector<std::string> inputs;
        std::vector<std::string> outputs;
        enum Mode { Op = 0, Tensor = 1 };
        Mode mode = Op;
    };
    Path path;
    // Used when the requested forward type is not available.
    MNNForwardType backupType = MNN_FORWARD_CPU;
    BackendConfig* backendConfig = nullptr;
};

class Session;

class Interpreter {
public:
    static Interpreter* createFromFile(const char* file);
    static Interpreter* createFromBuffer(const void* buffer, size_t size);
    static void destroy(Interpreter* net);
    ~Interpreter();

    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    Session* createSession(const ScheduleConfig& config);
    bool releaseSession(Session* session);

    // Changes an input's shape; the session re-plans at the next resizeSession.
    void resizeTensor(Tensor* tensor, const std::vector<int>& dims);
    void resizeTensor(Tensor* tensor, int batch, int channel, int height, int width);
    void resizeSession(Session* session);

    ErrorCode runSession(Session* session) const;

    Tensor* getSessionInput(const Session* session, const char* name);
    Tensor* getSessionOutput(const Session* session, const char* name);
    const std::map<std::string, Tensor*>& getSessionInputAll(const Session* session) const;
    const std::map<std::string, Tensor*>& getSessionOutputAll(const Session* session) const;

    const char* bizCode() const;
    const char* uuid() const;

private:
    explicit Interpreter(vorx::rt::InterpreterState* state);
    vorx::rt::InterpreterState* mState;
};

} // namespace MNN

#endif // VORX_MNN_INTERPRETER_HPP
