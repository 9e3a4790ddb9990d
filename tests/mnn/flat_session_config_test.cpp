// MNN_Interpreter_createSession against a stand-in of MNN's Interpreter class that records the
// schedule it receives. The built-in runtime computes in float32 whatever precision and power
// it is told and starts the threads it is told, so only a recording shows that each setting of
// the flat records lands in its own member of MNN's.
#include "mnn/mnn_c.h"

#include <gtest/gtest.h>

#include <MNN/Interpreter.hpp>

#include <optional>

namespace {

// What the last createSession call received. The backend record is copied: the flat function
// builds it on its stack for the duration of the call.
struct Received {
    MNN::ScheduleConfig schedule;
    std::optional<MNN::BackendConfig> backend;
};

std::optional<Received> last_received;

} // namespace

// The stand-in: this program compiles the flat functions against it instead of linking the
// runtime. Everything but createSession is inert.
namespace MNN {

class Session {};

namespace {
Session the_session;
const std::map<std::string, Tensor*> no_tensors;
} // namespace

Interpreter::Interpreter(vorx::rt::InterpreterState* state) : mState(state) {}
Interpreter::~Interpreter() = default;
Interpreter* Interpreter::createFromFile(const char*) { return new Interpreter(nullptr); }
void Interpreter::destroy(Interpreter* net) { delete net; }

Session* Interpreter::createSession(const ScheduleConfig& config) {
    Received received{config, std::nullopt};
    if (config.backendConfig != nullptr) received.backend = *config.backendConfig;
    received.schedule.backendConfig = nullptr;  // the pointer dies with the call
    last_received = received;
    return &the_session;
}

void Interpreter::resizeSession(Session*) {}
ErrorCode Interpreter::runSession(Session*) const { return NO_ERROR; }
Tensor* Interpreter::getSessionInput(const Session*, const char*) { return nullptr; }
Tensor* Interpreter::getSessionOutput(const Session*, const char*) { return nullptr; }
const std::map<std::string, Tensor*>& Interpreter::getSessionInputAll(const Session*) const { return no_tensors; }
const std::map<std::string, Tensor*>& Interpreter::getSessionOutputAll(const Session*) const { return no_tensors; }
void Interpreter::resizeTensor(Tensor*, const std::vector<int>&) {}

Tensor* Tensor::create(const std::vector<int>&, halide_type_t, void*, DimensionType) { return nullptr; }
void Tensor::destroy(Tensor*) {}
bool Tensor::copyFromHostTensor(const Tensor*) { return false; }
bool Tensor::copyToHostTensor(Tensor*) const { return false; }
std::vector<int> Tensor::shape() const { return {}; }
int Tensor::wait(MapType, bool) { return 0; }

} // namespace MNN

namespace vorx {
namespace {

struct InterpreterDeleter {
    void operator()(MNN_Interpreter* interpreter) const { MNN_Interpreter_destroy(interpreter); }
};
using Interpreter = std::unique_ptr<MNN_Interpreter, InterpreterDeleter>;

// Creates a session with `config` and returns what the stand-in received.
std::optional<Received> session_with(const MNN_ScheduleConfig& config) {
    const Interpreter interpreter(MNN_Interpreter_createFromFile("stand-in.mnn"));
    last_received.reset();
    EXPECT_EQ(MNN_Interpreter_createSession(interpreter.get(), &config),
              reinterpret_cast<MNN_Session*>(&MNN::the_session));
    return last_received;
}

// The fixed part of every schedule: the whole graph, nothing saved, the CPU as fallback.
void expect_whole_graph_on_cpu_fallback(const MNN::ScheduleConfig& schedule) {
    EXPECT_TRUE(schedule.saveTensors.empty());
    EXPECT_TRUE(schedule.path.inputs.empty());
    EXPECT_TRUE(schedule.path.outputs.empty());
    EXPECT_EQ(schedule.path.mode, MNN::ScheduleConfig::Path::Op);
    EXPECT_EQ(schedule.backupType, MNN_FORWARD_CPU);
}

TEST(FlatSessionConfig, EachSettingReachesItsOwnMember) {
    // Thread counts other than MNN's default 4, and three different modes in every record.
    struct Case {
        int32_t forward_type;
        int32_t num_threads;
        MNN_BackendConfig backend;  // precision, power, memory
    };
    const Case cases[] = {
        {MNN_FORWARD_CPU, 8, {MNN::BackendConfig::Precision_Low_BF16, MNN::BackendConfig::Power_Low,
                              MNN::BackendConfig::Memory_High}},
        {MNN_FORWARD_OPENCL, -3, {MNN::BackendConfig::Precision_High, MNN::BackendConfig::Power_Normal,
                                  MNN::BackendConfig::Memory_Low}},
        {MNN_FORWARD_AUTO, 1, {MNN::BackendConfig::Precision_Normal, MNN::BackendConfig::Power_High,
                               MNN::BackendConfig::Memory_Low}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "forward type " << c.forward_type);
        const std::optional<Received> received = session_with({c.forward_type, c.num_threads, &c.backend});
        ASSERT_TRUE(received.has_value());
        EXPECT_EQ(received->schedule.type, c.forward_type);
        EXPECT_EQ(received->schedule.numThread, c.num_threads);  // MNN clamps it, not the flat layer
        expect_whole_graph_on_cpu_fallback(received->schedule);
        ASSERT_TRUE(received->backend.has_value());
        EXPECT_EQ(received->backend->precision, c.backend.precision);
        EXPECT_EQ(received->backend->power, c.backend.power);
        EXPECT_EQ(received->backend->memory, c.backend.memory);
        EXPECT_EQ(received->backend->sharedContext, nullptr);
    }
}

TEST(FlatSessionConfig, NoBackendRecordMeansNoBackendConfig) {
    const std::optional<Received> received = session_with({MNN_FORWARD_CPU, 2, nullptr});
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->schedule.numThread, 2);
    expect_whole_graph_on_cpu_fallback(received->schedule);
    EXPECT_FALSE(received->backend.has_value());
}

} // namespace
} // namespace vorx
