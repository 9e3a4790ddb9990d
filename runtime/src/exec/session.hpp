// A session: the input and output tensors the caller sees, the ops it runs (fixed when it is
// created) and its plan for the current input extents (made again on every resize).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <MNN/ErrorCode.hpp>
#include <MNN/Tensor.hpp>

#include "exec/plan.hpp"
#include "exec/session_graph.hpp"

namespace vorx::rt {

struct SessionOptions {
    int threads = 4;                       // already clamped to 1..32
    std::vector<std::string> save_tensors; // extra outputs, by name
};

class Session {
public:
    // Null, after a notice on standard error, when the model cannot run these outputs.
    static std::unique_ptr<Session> create(const Model& model, const SessionOptions& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const std::map<std::string, MNN::Tensor*>& inputs() const { return inputs_; }
    const std::map<std::string, MNN::Tensor*>& outputs() const { return outputs_; }

    // New extents for one of the session's tensors; the session needs a resize when they differ.
    void resize_tensor(MNN::Tensor& tensor, const std::vector<int>& dims);

    // Plans for the inputs' current extents (nothing to do when they have not changed since the
    // last successful plan). On failure (a notice says why) the session keeps needing a resize
    // and the outputs keep their extents.
    void resize();

    MNN::ErrorCode run();

    bool needs_resize() const { return needs_resize_; }

private:
    Session(const Model& model, SessionGraph graph, int threads);

    const Model& model_;
    SessionGraph graph_;
    int threads_;
    std::vector<std::unique_ptr<MNN::Tensor>> tensors_;  // owned: inputs, then outputs
    std::vector<MNN::Tensor*> input_tensors_;            // per graph_.inputs
    std::vector<MNN::Tensor*> output_tensors_;           // per graph_.outputs
    std::map<std::string, MNN::Tensor*> inputs_, outputs_;
    std::unique_ptr<Plan> plan_;
    bool needs_resize_ = true;
};

} // namespace vorx::rt
