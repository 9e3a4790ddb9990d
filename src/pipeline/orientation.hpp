// Orientation classification of a page or a text line, and the turn that undoes it.
//   class 0: upright; 1: turn 90 degrees counter-clockwise; 2: 180 degrees; 3: 90 clockwise.
#pragma once

#include <cstdint>
#include <span>

#include "common/result.hpp"
#include "image/image.hpp"
#include "ocr/engine.hpp"
#include "ocr/error.hpp"
#include "pipeline/types.hpp"

namespace vorx {

// The class and its probability from one row of classifier output: a row that already is a
// probability distribution is taken as it is, any other goes through a softmax in 32-bit
// floats; the last of equal maxima wins; two classes map to 0 and 2 (upright, upside down),
// other counts map index k to class k when k < 4, else 0. OutputError for an empty row or a
// NaN probability. `seconds` is left 0.
Result<OrientationResult, OcrError> choose_orientation(std::span<const float> scores);

// Resizes `image` to the classifier's input size, feeds it as RGB planes of byte / 255 and
// chooses the class from the first output row. Preprocess error for an input size that is not
// positive or would exceed the image budget; OutputError for an output that is not
// two-dimensional or has no row.
Result<OrientationResult, OcrError> classify(OrientationClassifier& classifier, const Image& image);

// The image turned for `class_id`: 1 a quarter turn counter-clockwise, 2 a half turn, any
// other value a quarter turn clockwise. Keeps the pixel format.
Image rotate_by_orientation(const Image& image, uint8_t class_id);

} // namespace vorx
