// The checks of a recognise call's options, made before the image is touched. The first
// failing check ends the call with a Preprocess error naming the option by its key.
#pragma once

#include "common/result.hpp"
#include "ocr/error.hpp"
#include "ocr/records.hpp"

namespace vorx {

Result<void, OcrError> validate_options(const OcrOptions& options);

} // namespace vorx
