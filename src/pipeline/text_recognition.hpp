// Text recognition: crops sorted by width/height ratio, scaled to the model height and run in
// zero-padded batches; every output row decoded greedily as CTC. Results in input order.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "common/result.hpp"
#include "image/image.hpp"
#include "ocr/engine.hpp"
#include "ocr/error.hpp"
#include "pipeline/types.hpp"

namespace vorx {

// Crop indices in ascending order of width / height (a height below 1 counts as 1); equal
// ratios keep their input order.
std::vector<size_t> sort_crop_indices_by_ratio(std::span<const Image> crops);

// Reads every crop. `want_words` adds the word segmentation of every row. Preprocess error for
// an empty crop ("invalid image size") or unusable recognition settings; the model's errors;
// InvalidInputShape for an output that is not (rows, steps, classes). Output rows beyond the
// batch's crops are ignored.
Result<RecognitionOutput, OcrError> recognize(TextRecognizer& recognizer, std::span<const Image> crops,
                                              bool want_words);

} // namespace vorx
