// The recognise call's image: a file decoded by its extension or bytes decoded by their
// signature, with every failure as an ImageError holding the image library's text.
#pragma once

#include "common/result.hpp"
#include "image/image.hpp"
#include "ocr/error.hpp"
#include "ocr/records.hpp"

namespace vorx {

Result<Image, OcrError> load_image(const ImageSource& source);

} // namespace vorx
