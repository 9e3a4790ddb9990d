// Building an engine with a given model loader: OcrEngine::create passes the MNN model runner;
// tests pass fakes to see the order in which models are loaded and released.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/result.hpp"
#include "engine/model.hpp"
#include "mnn/mnn_error.hpp"
#include "ocr/config.hpp"
#include "ocr/engine.hpp"

namespace vorx {

using ModelLoader = std::function<Result<std::unique_ptr<Model>, MnnError>(const std::string& path)>;

Result<OcrEngine, OcrError> build_engine(OcrConfig config, const ModelLoader& load_model);

} // namespace vorx
