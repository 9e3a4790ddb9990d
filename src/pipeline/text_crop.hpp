// Text-region crops: each detected box is cut out of the prepared page as an upright image
// by a perspective warp; a crop at least 1.5 times as high as wide is turned upright.
#pragma once

#include <cstdint>

#include "common/result.hpp"
#include "image/image.hpp"
#include "ocr/error.hpp"
#include "pipeline/perspective_transform.hpp"
#include "pipeline/types.hpp"

namespace vorx {

// The W x H crop (8-bit RGB) sampled from `page` through `inverse`, which maps crop pixels to
// page positions: bilinear inside the page, the nearest pixel in its last row and column,
// black elsewhere. ImageError when the crop would exceed the image memory budget.
Result<Image, OcrError> warp_perspective(const Image& page, const Transform3& inverse, int32_t width,
                                         int32_t height);

// The crop of one box: W and H from the longer opposite sides, the transform, its inverse,
// the warp, and a quarter turn clockwise when H / W >= 1.5. `page` is read as 8-bit RGB;
// passing it already in that format avoids a conversion per box.
Result<Image, OcrError> crop_text_box(const Image& page, const Box& box);

} // namespace vorx
