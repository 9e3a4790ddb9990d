// Box score: bounding rectangle on the map, even-odd test of each pixel centre, mean.
#include "pipeline/box_score.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/numeric.hpp"

namespace vorx {
namespace {

bool centre_inside(const Box& box, float px, float py) {
    bool inside = false;
    for (size_t i = 0; i < 4; ++i) {
        const Point a = box[i];
        const Point b = box[(i + 1) % 4];
        // Even-odd crossing test; the first condition excludes horizontal edges, so b.y - a.y is
        // never zero. Example: for square (0,0),(4,0),(4,4),(0,4) and centre (1.5,1.5), only the
        // right edge crosses to the right, so inside is true.
        if ((a.y > py) != (b.y > py) && px < (py - a.y) * (b.x - a.x) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

} // namespace

float box_score(const Box& box, const ProbabilityMap& map) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    float min_x = inf, max_x = -inf, min_y = inf, max_y = -inf;
    for (const Point& p : box) {  // NaN coordinates fail every comparison and are ignored
        if (p.x < min_x) min_x = p.x;
        if (p.x > max_x) max_x = p.x;
        if (p.y < min_y) min_y = p.y;
        if (p.y > max_y) max_y = p.y;
    }
    // Bounds are widened to whole pixels and clamped to the map, e.g. x from 1.2 to 5.7 gives
    // columns 1 to 6.
    const int32_t x0 = std::max(0, to_i32(std::floor(min_x)));
    const int32_t x1 = std::min(map.width - 1, std::max(0, to_i32(std::ceil(max_x))));
    const int32_t y0 = std::max(0, to_i32(std::floor(min_y)));
    const int32_t y1 = std::min(map.height - 1, std::max(0, to_i32(std::ceil(max_y))));
    // This also rejects a box lying wholly outside the map on any side, since clamping then leaves
    // the lower bound at or past the upper.
    if (!(y0 < y1 && x0 < x1)) return 0.0f;
    float sum = 0.0f;
    uint64_t count = 0;
    for (int32_t y = y0; y <= y1; ++y) {
        const float* row = map.values.data() + static_cast<size_t>(y) * static_cast<size_t>(map.width);
        // Pixel (x, y) is tested at its centre, x + 0.5 and y + 0.5.
        const float py = static_cast<float>(y) + 0.5f;
        for (int32_t x = x0; x <= x1; ++x)
            if (centre_inside(box, static_cast<float>(x) + 0.5f, py)) {
                sum += row[x];
                ++count;
            }
    }
    return count == 0 ? 0.0f : sum / static_cast<float>(count);
}

} // namespace vorx
