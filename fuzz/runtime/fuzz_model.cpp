// libFuzzer target over the runtime: load a model file from the fuzzer's bytes, create a
// session, give every input small extents, plan and run once. Any crash, sanitizer report,
// hang or oversized allocation is a finding; refusals are the expected outcome.
#include <MNN/Interpreter.hpp>

#include <cstdint>
#include <cstring>
#include <memory>

#include "core/limits.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Plans beyond this fail; libFuzzer treats large allocations as findings.
    vorx::rt::set_session_memory_limit(int64_t{64} << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<MNN::Interpreter, void (*)(MNN::Interpreter*)> net(MNN::Interpreter::createFromBuffer(data, size),
                                                                       MNN::Interpreter::destroy);
    if (!net) return 0;
    MNN::ScheduleConfig config;
    config.numThread = 1;
    MNN::Session* session = net->createSession(config);
    if (session == nullptr) return 0;
    for (const auto& [name, tensor] : net->getSessionInputAll(session)) {
        std::vector<int> dims = tensor->shape();
        for (int& d : dims) d = d < 1 || d > 16 ? 4 : d;
        net->resizeTensor(tensor, dims);
    }
    net->resizeSession(session);
    for (const auto& [name, tensor] : net->getSessionInputAll(session)) {
        if (tensor->host<void>() != nullptr) std::memset(tensor->host<void>(), 0x3f, tensor->usize());
    }
    net->runSession(session);
    return 0;
}
