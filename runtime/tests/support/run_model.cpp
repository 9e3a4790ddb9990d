// Runs a model through the MNN interface, for tests.
#include "support/run_model.hpp"

#include <MNN/Interpreter.hpp>

#include <cstring>
#include <memory>

namespace vorx::rt::testing {

// Sets loaded, created and code in that order and returns at the first step that fails, so a test
// can see where it stopped. Outputs are gathered only after runSession returns 0.
RunResult run_model(const std::vector<uint8_t>& file, const std::map<std::string, HostTensor>& inputs, int threads) {
    RunResult result;
    // The deleter frees the interpreter on every return path.
    std::unique_ptr<MNN::Interpreter, void (*)(MNN::Interpreter*)> net(
        MNN::Interpreter::createFromBuffer(file.data(), file.size()), MNN::Interpreter::destroy);
    if (!net) return result;
    result.loaded = true;
    MNN::ScheduleConfig config;
    config.numThread = threads;
    MNN::Session* session = net->createSession(config);
    if (session == nullptr) return result;
    result.created = true;
    for (const auto& [name, value] : inputs) {
        MNN::Tensor* t = net->getSessionInput(session, name.c_str());
        if (t == nullptr) return result;
        // Every input is resized before the single resizeSession, and data is copied only after
        // it, because the resize sets up the tensors for their new shapes.
        net->resizeTensor(t, value.dims);
    }
    net->resizeSession(session);
    for (const auto& [name, value] : inputs) {
        MNN::Tensor* t = net->getSessionInput(session, name.c_str());
        // The host tensor uses CAFFE layout, so copyFromHostTensor converts to whatever layout the
        // session tensor uses.
        std::unique_ptr<MNN::Tensor, void (*)(MNN::Tensor*)> h(
            MNN::Tensor::create(value.dims, value.is_int ? halide_type_of<int32_t>() : halide_type_of<float>(), nullptr,
                                MNN::Tensor::CAFFE),
            MNN::Tensor::destroy);
        if (!h) return result;
        const void* src = value.is_int ? static_cast<const void*>(value.ints.data()) : value.values.data();
        // usize is the new tensor's byte count; a tensor with no elements skips the copy.
        if (h->usize() > 0) std::memcpy(h->host<void>(), src, h->usize());
        t->copyFromHostTensor(h.get());
    }
    result.code = net->runSession(session);
    if (result.code != 0) return result;
    for (const auto& [name, t] : net->getSessionOutputAll(session)) {
        HostTensor out;
        out.dims = t->shape();
        // Any type whose code is not halide_type_int is read back as float.
        out.is_int = t->getType().code == halide_type_int;
        std::unique_ptr<MNN::Tensor, void (*)(MNN::Tensor*)> h(
            MNN::Tensor::create(out.dims, t->getType(), nullptr, MNN::Tensor::CAFFE), MNN::Tensor::destroy);
        // A failed copy returns with only the outputs gathered so far.
        if (!h || !t->copyToHostTensor(h.get())) return result;
        const size_t n = static_cast<size_t>(h->elementSize());
        if (out.is_int) out.ints.assign(h->host<int32_t>(), h->host<int32_t>() + n);
        else out.values.assign(h->host<float>(), h->host<float>() + n);
        result.outputs.emplace(name, std::move(out));
    }
    return result;
}

} // namespace vorx::rt::testing
