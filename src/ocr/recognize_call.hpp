// The recognise call with a given per-image pass: OcrEngine::recognize passes the pipeline's
// pass; tests pass fakes. Options are checked first, then the image is loaded and decoded, then
// the pass runs and its output is laid out as the options ask.
#pragma once

#include <functional>

#include "common/result.hpp"
#include "image/image.hpp"
#include "ocr/engine.hpp"
#include "ocr/error.hpp"
#include "ocr/records.hpp"
#include "pipeline/types.hpp"

namespace vorx {

using ImagePass = std::function<Result<OcrOutput, OcrError>(OcrEngine&, const Image&, const OcrOptions&)>;

Result<OcrResponse, OcrError> recognize_with(OcrEngine& engine, const ImageSource& source, const OcrOptions& options,
                                             const ImagePass& pass);

// The pass's output as rows, word groups or one text, by `options.output`.
OcrResponse lay_out(const OcrOutput& output, const OcrOptions& options);

} // namespace vorx
