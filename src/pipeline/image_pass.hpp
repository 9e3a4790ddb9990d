// The per-image pass: every stage of the pipeline on one decoded image, in order: page
// orientation, side limits and padding, detection, crops, text-line orientation, restoration
// of the boxes, recognition, word boxes and the text-score filter.
#pragma once

#include "common/result.hpp"
#include "image/image.hpp"
#include "ocr/engine.hpp"
#include "ocr/error.hpp"
#include "ocr/records.hpp"
#include "pipeline/types.hpp"

namespace vorx {

// Runs the engine's models on `image` with the call's `options`. Boxes come back in the
// coordinates of `image` (of the turned page when the page-orientation stage turned it). Any
// stage's error ends the pass, except a failing text-line classification, which leaves its
// crop as it was.
Result<OcrOutput, OcrError> process_image(OcrEngine& engine, const Image& image, const OcrOptions& options);

} // namespace vorx
