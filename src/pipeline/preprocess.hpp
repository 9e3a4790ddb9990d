// Bringing a page into shape for detection and mapping boxes back: side limits (scaling to
// multiples of 32), black padding of low or wide pages, and the restoration of box corners
// into the coordinates of the page as it came in, all recorded in a TransformMap.
#pragma once

#include <cstdint>
#include <vector>

#include "common/result.hpp"
#include "image/image.hpp"
#include "ocr/error.hpp"
#include "pipeline/types.hpp"

namespace vorx {

// Scales a page whose longer side exceeds `max_side_len` down, then one whose shorter side is
// below `min_side_len` up, each time to sides that are multiples of 32, keeping the pixel
// format. Inserts "preprocess" with "ratio_w" and "ratio_h" (prepared page to incoming page).
// Fails with OcrError::Preprocess when a side would become 0 or less, or when the scaled page
// would not fit the decoded-image budget.
Result<Image, OcrError> limit_image_sides(Image page, float max_side_len, float min_side_len,
                                          TransformMap& transforms);

// Pads a page that is at most `min_height` high, or wider than `width_height_ratio` times its
// height (-1 turns that test off), with equal bands of black rows above and below; a padded
// page is 8-bit RGB, any other goes on unchanged. Inserts "padding_1" with "top" and "left".
// Fails with OcrError::Preprocess only when the padded page would not fit the budget.
Result<Image, OcrError> pad_image(Image page, float min_height, float width_height_ratio,
                                  TransformMap& transforms);

// Carries box corners back through the recorded steps, last step first, and clamps them to
// [0, image_width] x [0, image_height]; NaN coordinates stay NaN.
void restore_boxes(std::vector<Box>& boxes, const TransformMap& transforms, uint32_t image_height,
                   uint32_t image_width);

} // namespace vorx
