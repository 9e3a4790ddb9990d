// DB post-processing: from the detection network's probability map to text boxes in the
// coordinates of the prepared page.
#pragma once

#include <cstdint>
#include <vector>

#include "common/nd_array.hpp"
#include "common/result.hpp"
#include "ocr/error.hpp"
#include "pipeline/detection_settings.hpp"
#include "pipeline/types.hpp"

namespace vorx {

// Reads slice [0][0] of the (N, C, Hm, Wm) map: threshold, optional dilation, components,
// boundary points, the largest `max_candidates` contours by area, a minimum-area rectangle
// each, box score, unclip, a second rectangle, scaling to the page_width x page_height page,
// corner order, clipping and the size test. Boxes come in contour order, not yet sorted.
// Fails with OcrError::InvalidInputShape for a map that is not four-dimensional and with
// OcrError::ImageError when a minimum-area rectangle fails; a map with no rows, columns,
// images or channels gives no boxes.
Result<std::vector<Box>, OcrError> boxes_from_bitmap(const NdArray& map, const DetectionSettings& settings,
                                                     uint32_t page_width, uint32_t page_height);

} // namespace vorx
