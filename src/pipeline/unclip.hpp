// The unclip of detection: a box pushed outward on every side by
// unclip ratio x area / perimeter, as a mitred polygon offset on a half-pixel grid.
#pragma once

#include <vector>

#include "ocr/records.hpp"
#include "pipeline/types.hpp"

namespace vorx {

// The vertices of the enlarged polygon in the offset's own order and start point, each once;
// empty when the offset yields nothing (also for a distance that is not finite or corners too
// far out for the grid). Never fails.
std::vector<Point> unclip_box(const Box& box, double ratio);

} // namespace vorx
