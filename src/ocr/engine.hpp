// OcrEngine: the loaded models, the character list and the settings; built once from an
// OcrConfig and used by one recognise call at a time.
//
//   Result<OcrEngine, OcrError> engine = OcrEngine::create(OcrConfig::create(det, rec, dict));
//   Result<OcrResponse, OcrError> rows = engine->recognize(ImageSource::from_path(path), {});
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "engine/model.hpp"
#include "ocr/config.hpp"
#include "ocr/error.hpp"
#include "ocr/records.hpp"

namespace vorx {

struct TextRecognizer {
    RecognitionConfig config;
    // "blank", the dictionary's lines in file order, then " ".
    std::vector<std::string> dictionary;
    std::unique_ptr<Model> runner;
};

struct OrientationClassifier {
    OrientationClassifierConfig config;
    std::unique_ptr<Model> runner;
};

class OcrEngine {
public:
    // Checks the pipeline's size limits, loads the detection and recognition models, reads the
    // dictionary, then loads the optional orientation classifiers. No session is created yet.
    static Result<OcrEngine, OcrError> create(OcrConfig config);

    // Checks the options, decodes the image, runs the per-image pass and lays the result out
    // as `options.output` asks. A failure leaves the engine usable for the next call.
    Result<OcrResponse, OcrError> recognize(const ImageSource& source, const OcrOptions& options);

    OcrEngine() = default;
    OcrEngine(OcrEngine&&) = default;
    OcrEngine& operator=(OcrEngine&&) = default;
    // Releases the models in a fixed order: detection, recogniser, document classifier,
    // text-line classifier.
    ~OcrEngine();

    DetectionConfig det;
    std::unique_ptr<Model> det_runner;
    TextRecognizer recognizer;
    PipelineConfig pipeline;
    std::optional<OrientationClassifier> doc_orientation;
    std::optional<OrientationClassifier> textline_orientation;
};

} // namespace vorx
