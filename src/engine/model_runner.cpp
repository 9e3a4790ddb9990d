// Loading and running a model through the flat MNN functions and the tensor operations.
#include "engine/model_runner.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "common/debug_quote.hpp"
#include "common/fatal.hpp"
#include "common/open_file.hpp"
#include "common/parallel.hpp"
#include "engine/session_settings.hpp"
#include "mnn/tensor_ops.hpp"

namespace vorx {
namespace {

constexpr int32_t kMapRead = 1;

using Listing = const MNN_TensorInfo* (*)(const MNN_Interpreter*, const MNN_Session*, int32_t*);

// The names of a session listing, copied at once, in the listing's (byte) order; entries
// without a name or a tensor are left out.
std::vector<std::string> listed_names(Listing listing, const MNN_Interpreter* interpreter,
                                      const MNN_Session* session) {
    int32_t count = 0;
    const MNN_TensorInfo* entries = listing(interpreter, session, &count);
    std::vector<std::string> names;
    if (entries == nullptr) return names;
    for (int32_t i = 0; i < count; ++i) {
        if (entries[i].name == nullptr || entries[i].tensor == nullptr) continue;
        names.push_back(utf8_lossy(entries[i].name));
    }
    return names;
}

int32_t clamp_to_i32(size_t value) { return static_cast<int32_t>(std::min<size_t>(value, INT32_MAX)); }

} // namespace

Result<std::unique_ptr<ModelRunner>, MnnError> ModelRunner::load(std::string_view path) {
    if (!is_valid_utf8(path)) return Err(MnnError{MnnError::Kind::InterpreterCreation, "Invalid path"});
    if (auto error = nul_byte_error(path)) {
        return Err(MnnError{MnnError::Kind::InterpreterCreation, "Invalid path: " + *error});
    }
    const std::string c_path(path);
    // MNN opens the file and waits: a FIFO without a writer would hold the process for ever, and
    // a device might never end. What opens without waiting but is not a regular file is refused
    // here; a path that does not open at all is left to MNN, which says why.
    if (Result<UniqueFd, std::string> file = open_without_waiting(c_path); file && !require_regular_file(*file)) {
        return Err(MnnError{MnnError::Kind::InterpreterCreation, "Failed to create interpreter"});
    }
    MNN_Interpreter* interpreter = MNN_Interpreter_createFromFile(c_path.c_str());
    if (interpreter == nullptr) {
        return Err(MnnError{MnnError::Kind::InterpreterCreation, "Failed to create interpreter"});
    }
    return std::unique_ptr<ModelRunner>(new ModelRunner(interpreter));
}

Result<NdArray, OcrError> ModelRunner::run(NdArray input) {
    VORX_TRY(ensure_session());
    VORX_TRY(ensure_names());

    if (input.ndim() < 4) {
        fatal_stop("Model input must have at least four dimensions (N, C, H, W), got " +
                   std::to_string(input.ndim()));
    }
    const Shape4 shape{clamp_to_i32(input.dim(0)), clamp_to_i32(input.dim(1)), clamp_to_i32(input.dim(2)),
                       clamp_to_i32(input.dim(3))};
    if (last_input_shape_ != shape) VORX_TRY(resize_input(shape));

    VORX_TRY_ASSIGN(MNN_Tensor* input_tensor, get_session_input(interpreter_.get(), session_, *input_name_));
    VORX_TRY(copy_in(input_tensor, input));
    VORX_TRY(run_session(interpreter_.get(), session_));

    VORX_TRY_ASSIGN(MNN_Tensor* output_tensor, get_session_output(interpreter_.get(), session_, *output_name_));
    MNN_Tensor_wait(output_tensor, kMapRead, 1);  // nothing to act on: the CPU has no pending work
    return copy_out(output_tensor);
}

Result<void, MnnError> ModelRunner::ensure_session() {
    if (session_ != nullptr) return {};
    const SessionSettings settings = session_settings_from_environment();
    const MNN_BackendConfig backend{settings.precision, settings.power, /*memory=*/0};
    const MNN_ScheduleConfig schedule{settings.forward_type, settings.num_threads, &backend};
    session_ = MNN_Interpreter_createSession(interpreter_.get(), &schedule);
    // Without a session the runner stays as it was: the next run reads the variables again.
    if (session_ == nullptr) return Err(MnnError{MnnError::Kind::SessionCreation, "Failed to create session"});
    // The session has set up the process's thread team; the pipeline's own loops share it.
    set_parallel_threads(settings.num_threads);
    return {};
}

Result<void, MnnError> ModelRunner::ensure_names() {
    if (input_name_ && output_name_) return {};
    const std::vector<std::string> inputs =
        listed_names(MNN_Interpreter_getSessionInputAll, interpreter_.get(), session_);
    const std::vector<std::string> outputs =
        listed_names(MNN_Interpreter_getSessionOutputAll, interpreter_.get(), session_);
    if (inputs.empty()) return Err(MnnError{MnnError::Kind::TensorAccess, "Model has no input tensor"});
    if (outputs.empty()) return Err(MnnError{MnnError::Kind::TensorAccess, "Model has no output tensor"});
    input_name_ = inputs.front();
    output_name_ = outputs.front();
    return {};
}

Result<void, MnnError> ModelRunner::resize_input(const Shape4& shape) {
    VORX_TRY_ASSIGN(MNN_Tensor* tensor, get_session_input(interpreter_.get(), session_, *input_name_));
    MNN_Interpreter_resizeTensor(interpreter_.get(), tensor, shape.data(), static_cast<int32_t>(shape.size()));
    MNN_Interpreter_resizeSession(interpreter_.get(), session_);
    last_input_shape_ = shape;
    return {};
}

Result<void, MnnError> ModelRunner::copy_in(MNN_Tensor* input_tensor, const NdArray& input) {
    const HostTensor host = create_host_tensor(tensor_shape(input_tensor));
    // NdArray is always in standard row-major layout: one block copy.
    const std::span<float> buffer = tensor_host_buffer(host.get());
    const std::span<const float> data = input.data();
    if (data.size() != buffer.size()) {
        fatal_stop("Model input holds " + std::to_string(buffer.size()) + " elements, the input array " +
                   std::to_string(data.size()));
    }
    std::copy(data.begin(), data.end(), buffer.begin());
    return copy_from_host_tensor(input_tensor, host.get());
}

Result<NdArray, OcrError> ModelRunner::copy_out(const MNN_Tensor* output_tensor) {
    const std::vector<int32_t> dims = tensor_shape(output_tensor);
    // A negative extent reads as a huge size (sign-extended), which no array can have.
    std::vector<size_t> shape;
    shape.reserve(dims.size());
    for (int32_t d : dims) shape.push_back(static_cast<size_t>(static_cast<int64_t>(d)));

    std::vector<float> values;
    // MNN cannot make a host tensor of a negative extent (a malformed model): no copy is made
    // and the shape alone decides the error below.
    if (std::ranges::none_of(dims, [](int32_t d) { return d < 0; })) {
        const HostTensor host = create_host_tensor(dims);
        VORX_TRY(copy_to_host_tensor(output_tensor, host.get()));
        const std::span<const float> view = tensor_host_data(host.get());
        values.assign(view.begin(), view.end());
    }
    auto array = NdArray::from_shape_vec(std::move(shape), std::move(values));
    if (!array) return Err(array.take_error());
    return std::move(array).value();
}

} // namespace vorx
