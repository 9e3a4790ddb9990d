// OcrEngine's two operations over the MNN model runner and the pipeline's per-image pass.
#include "ocr/engine.hpp"

#include "engine/model_runner.hpp"
#include "ocr/engine_build.hpp"
#include "ocr/recognize_call.hpp"
#include "pipeline/image_pass.hpp"

namespace vorx {
namespace {

// Adapts ModelRunner::load to a loader that yields a Model: the MnnError passes through unchanged,
// and the runner is converted to unique_ptr<Model>.
Result<std::unique_ptr<Model>, MnnError> load_model_runner(const std::string& path) {
    Result<std::unique_ptr<ModelRunner>, MnnError> runner = ModelRunner::load(path);
    if (!runner) return Err(runner.take_error());
    return std::unique_ptr<Model>(std::move(runner).value());
}

} // namespace

Result<OcrEngine, OcrError> OcrEngine::create(OcrConfig config) {
    // The MNN-backed loader is handed to build_engine, which loads every model through it.
    return build_engine(std::move(config), load_model_runner);
}

Result<OcrResponse, OcrError> OcrEngine::recognize(const ImageSource& source, const OcrOptions& options) {
    // The engine itself and process_image, as the per-image pass, are handed to recognize_with.
    return recognize_with(*this, source, options, process_image);
}

} // namespace vorx
