// The rotated rectangle of least area around a set of points (convex hull by a Graham scan,
// then one candidate rectangle per hull edge), with its sizes truncated to integers.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "ocr/records.hpp"
#include "pipeline/types.hpp"

namespace vorx {

// Fails with "Empty contour" for no points and with "Failed to compute minimum area
// rectangle" when no edge of the polygon yields an area. One point gives a rectangle of size
// 0 at it, two points the segment between them; three points are swept as given; four or
// more through their convex hull, or, when the hull is degenerate, their axis-aligned bounds.
Result<RotatedRect, std::string> min_area_rect(std::span<const Point> points);

// The points after the first, sorted by polar angle about the first, nearer points first
// among equal angles (so that the hull scan keeps the farthest); NaN angles compare as
// neither smaller nor larger. Exposed for tests.
void sort_points_by_polar_angle(std::vector<Point>& points);

} // namespace vorx
