// Connected components of the binary detection map and their boundary points: the contours
// from which detection builds its candidate boxes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vorx {

struct MapPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const MapPoint&) const = default;
};

using Contour = std::vector<MapPoint>;

// Labels the 4-connected components of the pixels of value 128 or more, numbered in raster
// order of their first pixel, and returns per component its boundary pixels in raster order:
// the pixels not surrounded on all four sides by pixels of the same component (pixels on the
// map's edge always count). Components with fewer than 3 boundary points are left out.
std::vector<Contour> find_contours(std::span<const uint8_t> bitmap, int32_t width, int32_t height);

// The absolute shoelace area of the points taken as a polygon in their order, in single
// precision; 0 for fewer than 3 points.
float contour_area(const Contour& contour);

// Largest area first; contours of equal area keep their order.
void sort_contours_by_area_desc(std::vector<Contour>& contours);

} // namespace vorx
