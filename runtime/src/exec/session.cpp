// Sessions: creation (outputs, tensors, fusion), planning on resize, and running.
#include "exec/session.hpp"

#include <algorithm>

#include "api/tensor_state.hpp"
#include "core/limits.hpp"
#include "core/notice.hpp"
#include "exec/planner.hpp"
#include "exec/thread_team.hpp"

namespace vorx::rt {
namespace {

// Any dtype other than f32 maps to the 32-bit integer type.
halide_type_t halide_type(DType t) {
    return t == DType::f32 ? halide_type_of<float>() : halide_type_of<int32_t>();
}

// Linear search by name: the first tensor with that name wins, and -1 means no tensor has it.
int32_t find_tensor(const Model& model, const std::string& name) {
    const auto it = std::find(model.tensor_names.begin(), model.tensor_names.end(), name);
    return it == model.tensor_names.end() ? -1 : static_cast<int32_t>(it - model.tensor_names.begin());
}

// The declared outputs and the saved tensors that exist; when none does, every tensor no op
// reads.
std::vector<int32_t> session_outputs(const Model& model, const std::vector<std::string>& save_tensors) {
    std::vector<int32_t> outputs;
    // Unknown names only produce a notice. A name listed twice, or a saved tensor that is also a
    // declared output, is added once, so declared outputs come first in file order.
    const auto add = [&](const std::string& name) {
        const int32_t t = find_tensor(model, name);
        if (t < 0) {
            notice("Bad outputname: %s", name.c_str());
        } else if (std::find(outputs.begin(), outputs.end(), t) == outputs.end()) {
            outputs.push_back(t);
        }
    };
    for (const std::string& name : model.output_names) add(name);
    for (const std::string& name : save_tensors) add(name);
    if (outputs.empty()) {
        std::vector<bool> read(model.tensor_names.size(), false);
        for (const ModelOp& op : model.ops) {
            for (const int32_t t : op.inputs) read[t] = true;
        }
        for (size_t t = 0; t < read.size(); ++t) {
            // Tensors that no op makes (producer -1) are left out, so an unused, unmade name never
            // becomes an output.
            if (!read[t] && model.producer[t] >= 0) outputs.push_back(static_cast<int32_t>(t));
        }
    }
    return outputs;
}

std::vector<int> extents(const MNN::Tensor& t) { return t.shape(); }

} // namespace

// The model is held by reference and must outlive the session.
Session::Session(const Model& model, SessionGraph graph, int threads)
    : model_(model), graph_(std::move(graph)), threads_(threads) {}

Session::~Session() = default;

std::unique_ptr<Session> Session::create(const Model& model, const SessionOptions& options) {
    Result<SessionGraph> graph = make_session_graph(model, session_outputs(model, options.save_tensors));
    if (!graph) {
        notice("%s", graph.error().message.c_str());
        return nullptr;
    }
    std::unique_ptr<Session> s(new Session(model, std::move(*graph), options.threads));
    // The team is set for the whole of creation, including the resize at the end.
    const TeamScope team(s->threads_);

    for (const int32_t t : s->graph_.inputs) {
        // Each graph input is the output of an input op, so its producer carries the declared
        // dtype and dims.
        const ValueInfo& declared = *model.ops[model.producer[t]].op->declared_input();
        MNN::Tensor* tensor = TensorState::new_tensor(halide_type(declared.dtype), MNN::Tensor::CAFFE, s.get());
        if (tensor == nullptr) return nullptr;
        // The tensor is owned as soon as it exists, so any later early return of null frees
        // everything made so far.
        s->tensors_.emplace_back(tensor);
        TensorState::set_dims(*tensor, declared.dims);
        s->input_tensors_.push_back(tensor);
        s->inputs_.emplace(model.tensor_names[t], tensor);
    }
    for (const int32_t t : s->graph_.outputs) {
        const auto in = std::find(s->graph_.inputs.begin(), s->graph_.inputs.end(), t);
        MNN::Tensor* tensor = nullptr;
        if (in != s->graph_.inputs.end()) {
            // An output that is also an input shares the input's tensor object rather than getting
            // a second one.
            tensor = s->input_tensors_[static_cast<size_t>(in - s->graph_.inputs.begin())];
        } else {
            // Outputs start as float; resize sets the dtype and dims the plan infers.
            tensor = TensorState::new_tensor(halide_type_of<float>(), MNN::Tensor::CAFFE, s.get());
            if (tensor == nullptr) return nullptr;
            s->tensors_.emplace_back(tensor);
        }
        s->output_tensors_.push_back(tensor);
        s->outputs_.emplace(model.tensor_names[t], tensor);
    }

    bool all_known = true;
    // A negative count marks extents not yet known; then the session is returned unplanned and
    // still needs a resize.
    for (const MNN::Tensor* t : s->input_tensors_) all_known = all_known && TensorState::count(*t) >= 0;
    if (all_known) s->resize();
    return s;
}

void Session::resize_tensor(MNN::Tensor& tensor, const std::vector<int>& dims) {
    // Identical extents change nothing, not even the pending-resize flag.
    if (extents(tensor) == dims) return;
    TensorState::set_dims(tensor, dims);
    // The host pointer is cleared so nothing reads old memory at the new extents before resize
    // hands memory back.
    TensorState::set_host(tensor, nullptr);
    needs_resize_ = true;
}

void Session::resize() {
    // Extents unchanged since the last successful plan: the plan stands as it is.
    if (!needs_resize_ && plan_) return;
    const TeamScope team(threads_);
    // Set before any step can fail, so every early return below leaves the session needing a
    // resize and with no plan.
    needs_resize_ = true;
    // The old plan's arena is handed to the new plan's build, so its memory is reused.
    AlignedBuffer arena = plan_ ? std::move(plan_->arena) : AlignedBuffer{};
    plan_.reset();
    // One budget is charged for inputs, then non-input outputs, and what remains goes to build.
    // For example, 100 MB with a 40 MB input leaves 60 MB.
    int64_t budget = session_memory_limit();

    // The inputs get memory for their extents first: a caller can fill them even when the
    // plan fails (running then reports the failure).
    std::vector<Dims> input_dims;
    std::vector<void*> in_memory;
    for (MNN::Tensor* t : input_tensors_) {
        input_dims.push_back(extents(*t));
        TensorState& state = TensorState::of(*t);
        const int64_t count = TensorState::count(*t);
        const int64_t bytes = count * static_cast<int64_t>(kElementBytes);
        // Memory from an earlier, larger shape is kept: its pages are already touched.
        const bool fits = count >= 0 && bytes <= budget && state.memory.reserve(static_cast<size_t>(bytes));
        // Negative byte counts from unknown extents never add to the budget.
        budget -= std::max<int64_t>(bytes, 0);
        TensorState::set_host(*t, fits ? state.memory.data() : nullptr);
        in_memory.push_back(state.memory.data());
    }

    Planner planner(model_, graph_);
    if (Status s = planner.infer(input_dims); !s) {
        notice("%s", s.error().message.c_str());
        return;
    }
    for (MNN::Tensor* t : input_tensors_) {
        // Checked after inference, so an inference error is reported first. Inputs with zero
        // elements need no memory.
        if (t->host<void>() == nullptr && TensorState::count(*t) > 0) {
            notice("not enough memory for the inputs");
            return;
        }
    }

    // Output memory is swapped in only when the whole plan succeeds.
    std::vector<AlignedBuffer> out_buffers(output_tensors_.size());
    std::vector<bool> out_is_input(output_tensors_.size(), false);
    std::vector<bool> out_kept(output_tensors_.size(), false);
    std::vector<void*> out_memory;
    for (size_t k = 0; k < output_tensors_.size(); ++k) {
        const auto in = std::find(input_tensors_.begin(), input_tensors_.end(), output_tensors_[k]);
        // An output that is an input uses that input's memory and costs no extra budget.
        if (in != input_tensors_.end()) {
            out_is_input[k] = true;
            out_memory.push_back(in_memory[static_cast<size_t>(in - input_tensors_.begin())]);
            continue;
        }
        const int64_t bytes = planner.value(graph_.outputs[k]).count() * static_cast<int64_t>(kElementBytes);
        budget -= bytes;
        AlignedBuffer& current = TensorState::of(*output_tensors_[k]).memory;
        // A zero-byte output never keeps its buffer and goes through allocate instead.
        if (budget >= 0 && current.size() >= static_cast<size_t>(bytes) && bytes > 0) {
            out_kept[k] = true;  // large enough already, its pages touched
            out_memory.push_back(current.data());
            continue;
        }
        // Once the budget has gone negative, every later output fails here even if it could be
        // allocated.
        if (budget < 0 || !out_buffers[k].allocate(static_cast<size_t>(bytes))) {
            notice("not enough memory for output %s", model_.tensor_names[graph_.outputs[k]].c_str());
            return;
        }
        out_memory.push_back(out_buffers[k].data());
    }

    Result<std::unique_ptr<Plan>> plan = planner.build(in_memory, out_memory, std::move(arena), budget);
    if (!plan) {
        notice("%s", plan.error().message.c_str());
        return;
    }
    plan_ = std::move(*plan);
    for (size_t k = 0; k < output_tensors_.size(); ++k) {
        MNN::Tensor& t = *output_tensors_[k];
        // New buffers replace the old ones only after build succeeded; kept and input-shared
        // memory is left untouched.
        if (!out_is_input[k] && !out_kept[k]) TensorState::of(t).memory = std::move(out_buffers[k]);
        const ValueInfo& v = plan_->values[graph_.outputs[k]];
        t.buffer().type = halide_type(v.dtype);
        TensorState::set_dims(t, std::vector<int>(v.dims.begin(), v.dims.end()));
        // Host is set again because the memory may have been swapped and resize_tensor may have
        // cleared it.
        TensorState::set_host(t, TensorState::of(t).memory.data());
    }
    needs_resize_ = false;
}

MNN::ErrorCode Session::run() {
    // run refuses while a resize is pending or after a failed one; nothing is computed.
    if (needs_resize_ || !plan_) {
        notice("Can't run session because not resized");
        return MNN::COMPUTE_SIZE_ERROR;
    }
    const TeamScope team(threads_);
    plan_->run();
    return MNN::NO_ERROR;
}

} // namespace vorx::rt
