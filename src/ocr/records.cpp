// The frame rule of result records.
#include "ocr/records.hpp"

#include <limits>

namespace vorx {

Frame frame_from_points(const Quad& points) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    float min_x = inf, min_y = inf, max_x = -inf, max_y = -inf;
    for (const Point& p : points) {
        // A comparison with NaN is false, so NaN coordinates leave the running values alone.
        if (p.x > max_x) max_x = p.x;
        if (p.x < min_x) min_x = p.x;
        if (p.y > max_y) max_y = p.y;
        if (p.y < min_y) min_y = p.y;
    }
    return Frame{max_x - min_x, max_y - min_y, min_y, min_x};
}

} // namespace vorx
