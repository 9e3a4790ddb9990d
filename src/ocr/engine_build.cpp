// Engine construction: checks first, then each model and the dictionary in a fixed order. A
// failure drops everything built before it, latest first, and returns no partial engine. The
// engine's release order is here too.
#include "ocr/engine_build.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "ocr/dictionary.hpp"

namespace vorx {
namespace {

// Checks run in a fixed order: minHeight, maxSideLen, minSideLen, then their ordering. The first
// failure returns and names its key, so a config with both a zero minHeight and a bad maxSideLen
// reports only minHeight.
Result<void, OcrError> check_pipeline(const PipelineConfig& pipeline) {
    const std::pair<float, const char*> limits[] = {
        {pipeline.min_height, "minHeight"},
        {pipeline.max_side_len, "maxSideLen"},
        {pipeline.min_side_len, "minSideLen"},
    };
    for (const auto& [value, key] : limits) {
        // Written as a negation so that NaN also fails, because every comparison with NaN is
        // false.
        if (!(std::isfinite(value) && value > 0.0f)) {
            return Err(OcrError::preprocess(std::string(key) + " must be finite and greater than zero"));
        }
    }
    // Reached only when both lengths are finite and positive. Equal values pass; for example, 960
    // and 960 are accepted.
    if (pipeline.min_side_len > pipeline.max_side_len) {
        return Err(OcrError::preprocess("minSideLen must be less than or equal to maxSideLen"));
    }
    return {};
}

// Calls the injected loader with the path unchanged. Its MnnError becomes the Mnn variant through
// OcrError's converting constructor.
Result<std::unique_ptr<Model>, OcrError> load(const ModelLoader& load_model, const std::string& path) {
    Result<std::unique_ptr<Model>, MnnError> model = load_model(path);
    if (!model) return Err(OcrError(model.take_error()));
    return std::move(model).value();
}

} // namespace

// The models are released in the order build_engine loads them: detection, recognition, document
// orientation, then text-line orientation. The other members are then destroyed as usual.
OcrEngine::~OcrEngine() {
    // Member destruction alone would run backwards from the text-line classifier.
    det_runner.reset();
    recognizer.runner.reset();
    doc_orientation.reset();
    textline_orientation.reset();
}

// The config is taken by value so its parts can be moved into the engine. Each VORX_TRY returns
// early on failure. The locals built so far are destroyed in reverse order of declaration, so the
// models already loaded are released from the latest back. The pipeline is checked first, so a bad
// pipeline loads nothing.
Result<OcrEngine, OcrError> build_engine(OcrConfig config, const ModelLoader& load_model) {
    VORX_TRY(check_pipeline(config.pipeline));
    VORX_TRY_ASSIGN(std::unique_ptr<Model> det_runner, load(load_model, config.det.model_path));
    VORX_TRY_ASSIGN(std::unique_ptr<Model> rec_runner, load(load_model, config.rec.model_path));
    // The dictionary is read only after both required models have loaded. If reading fails,
    // rec_runner and then det_runner are released.
    VORX_TRY_ASSIGN(std::vector<std::string> dictionary, read_dictionary(config.rec.rec_keys_path));
    TextRecognizer recognizer{std::move(config.rec), std::move(dictionary), std::move(rec_runner)};

    std::optional<OrientationClassifier> doc_orientation;
    // An optional classifier is loaded only when its config is present. Otherwise the engine's
    // member stays empty.
    if (config.doc_orientation) {
        VORX_TRY_ASSIGN(std::unique_ptr<Model> runner, load(load_model, config.doc_orientation->model_path));
        doc_orientation = OrientationClassifier{std::move(*config.doc_orientation), std::move(runner)};
    }
    std::optional<OrientationClassifier> textline_orientation;
    if (config.textline_orientation) {
        // model_path is read by the load before it is moved into the new config. Moving it first
        // would hand the loader an emptied path.
        TextlineOrientationConfig& textline = *config.textline_orientation;
        VORX_TRY_ASSIGN(std::unique_ptr<Model> runner, load(load_model, textline.model_path));
        textline_orientation = OrientationClassifier{
            OrientationClassifierConfig{std::move(textline.model_path), textline.input_height, textline.input_width,
                                        textline.threshold},
            std::move(runner)};
    }

    // The engine is assembled only after every load has succeeded. The pipeline is copied rather
    // than moved because it was checked above.
    OcrEngine engine;
    engine.det = std::move(config.det);
    engine.det_runner = std::move(det_runner);
    engine.recognizer = std::move(recognizer);
    engine.pipeline = config.pipeline;
    engine.doc_orientation = std::move(doc_orientation);
    engine.textline_orientation = std::move(textline_orientation);
    return engine;
}

} // namespace vorx
