// OcrEngine: the loaded models, the character list and the settings; built once from an
// OcrConfig and used by one recognise call at a time.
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
    // Checks the settings, loads every model and reads the dictionary.
    static Result<OcrEngine, OcrError> create(OcrConfig config);

    // Checks the options, decodes the image, runs the per-image pass and lays the result out.
    Result<OcrResponse, OcrError> recognize(const ImageSource& source, const OcrOptions& options);

    OcrEngine() = default;
    OcrEngine(OcrEngine&&) = default;
    OcrEngine& operator=(OcrEngine&&) = default;
    ~OcrEngine();

    DetectionConfig det;
    std::unique_ptr<Model> det_runner;
    TextRecognizer recognizer;
    PipelineConfig pipeline;
    std::optional<OrientationClassifier> doc_orientation;
    std::optional<OrientationClassifier> textline_orientation;
};

} // namespace vorx
