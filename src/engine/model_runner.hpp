// ModelRunner: one loaded MNN model. Its session is created on the first run from the VORX_*
// environment variables; it feeds the first input and returns the first output (by name order),
// and resizes the model input only when the input's (N, C, H, W) changes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/nd_array.hpp"
#include "common/result.hpp"
#include "engine/model.hpp"
#include "mnn/mnn_c.h"
#include "mnn/mnn_error.hpp"
#include "ocr/error.hpp"

namespace vorx {

class ModelRunner final : public Model {
public:
    using Shape4 = std::array<int32_t, 4>;

    // Loads the model file at `path` (UTF-8, no NUL byte); creates no session.
    // InterpreterCreation: "Invalid path", "Invalid path: ..." or "Failed to create interpreter".
    static Result<std::unique_ptr<ModelRunner>, MnnError> load(std::string_view path);

    // Runs the model on a float NCHW array of at least four dimensions and returns its output.
    // An input of fewer than four dimensions, or one whose element count differs from the model
    // input's after the resize, is a broken caller: a fatal stop.
    Result<NdArray, OcrError> run(NdArray input) override;

    ModelRunner(const ModelRunner&) = delete;
    ModelRunner& operator=(const ModelRunner&) = delete;
    // Destroys the interpreter, and with it the session.
    ~ModelRunner() override = default;

    bool has_session() const { return session_ != nullptr; }
    const std::optional<std::string>& input_name() const { return input_name_; }
    const std::optional<std::string>& output_name() const { return output_name_; }
    const std::optional<Shape4>& last_input_shape() const { return last_input_shape_; }

private:
    struct InterpreterDeleter {
        void operator()(MNN_Interpreter* interpreter) const { MNN_Interpreter_destroy(interpreter); }
    };

    explicit ModelRunner(MNN_Interpreter* interpreter) : interpreter_(interpreter) {}

    Result<void, MnnError> ensure_session();
    Result<void, MnnError> ensure_names();
    Result<void, MnnError> resize_input(const Shape4& shape);
    Result<void, MnnError> copy_in(MNN_Tensor* input_tensor, const NdArray& input);
    Result<NdArray, OcrError> copy_out(const MNN_Tensor* output_tensor);

    std::unique_ptr<MNN_Interpreter, InterpreterDeleter> interpreter_;
    MNN_Session* session_ = nullptr;  // belongs to the interpreter
    std::optional<std::string> input_name_;
    std::optional<std::string> output_name_;
    std::optional<Shape4> last_input_shape_;
};

} // namespace vorx
