// Box corners of detection: the corners of a rotated rectangle, their ordering into top-left,
// top-right, bottom-right, bottom-left, clipping to the page, the size test and reading order.
#pragma once

#include <cstdint>
#include <vector>

#include "pipeline/types.hpp"

namespace vorx {

// The four corners of a rectangle from its centre, integer sizes and angle in degrees; for
// angle 0 they are top-left, top-right, bottom-right, bottom-left.
Box rect_corners(const RotatedRect& rect);

// The same four points in corner order: the two leftmost (by a stable sort on x) give the
// top-left and bottom-left, the other two the top-right and bottom-right, the smaller y on top.
// Ties and NaN comparisons keep the earlier point first.
Box order_box_points(const Box& box);

// x clamped to [0, width - 1], y to [0, height - 1]; NaN becomes 0.
Box clip_box_points(const Box& box, uint32_t width, uint32_t height);

// True when the top side (first to second corner) and the left side (first to fourth corner)
// are each at least 4 pixels long after truncation.
bool passes_size_test(const Box& box);

// Stable sort by the truncated y, then the truncated x, of the first corner.
void sort_boxes_by_corner(std::vector<Box>& boxes);

} // namespace vorx
