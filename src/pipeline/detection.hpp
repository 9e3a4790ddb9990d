// Text detection: the prepared page in, its text boxes out, in reading order and in the
// page's own coordinates.
#pragma once

#include <vector>

#include "common/result.hpp"
#include "engine/model.hpp"
#include "image/image.hpp"
#include "ocr/config.hpp"
#include "ocr/error.hpp"
#include "ocr/records.hpp"
#include "pipeline/types.hpp"

namespace vorx {

// Resolves the detection settings from `config` and `options`, resizes and normalises the
// page, runs `det_model` and turns its probability map into boxes sorted by their first
// corner. Errors: OcrError::Preprocess for the resize, the model's own errors,
// OcrError::InvalidInputShape for an output that is not four-dimensional, OcrError::ImageError
// from the minimum-area rectangle.
Result<std::vector<Box>, OcrError> detect_text(const Image& page, const DetectionConfig& config,
                                               const OcrOptions& options, Model& det_model);

} // namespace vorx
