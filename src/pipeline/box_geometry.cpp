// Corners, corner order, clipping, size test and reading order of detected boxes.
#include "pipeline/box_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/numeric.hpp"

namespace vorx {

Box rect_corners(const RotatedRect& rect) {
    const float theta = rect.angle * 0.017453292f;
    const float s = std::sin(theta);
    const float c = std::cos(theta);
    const float hw = static_cast<float>(rect.width) * 0.5f;
    const float hh = static_cast<float>(rect.height) * 0.5f;
    const float cx = rect.center.x;
    const float cy = rect.center.y;
    return {Point{cx - hw * c + hh * s, cy - hw * s - hh * c}, Point{cx + hw * c + hh * s, cy + hw * s - hh * c},
            Point{cx + hw * c - hh * s, cy + hw * s + hh * c}, Point{cx - hw * c - hh * s, cy - hw * s + hh * c}};
}

Box order_box_points(const Box& box) {
    // Insertion sort on x: a point moves ahead only past points with a strictly larger x.
    Box p = box;
    for (size_t i = 1; i < 4; ++i)
        for (size_t j = i; j > 0 && p[j].x < p[j - 1].x; --j) std::swap(p[j], p[j - 1]);
    const bool left_swapped = p[1].y < p[0].y;
    const bool right_swapped = p[3].y < p[2].y;
    return {left_swapped ? p[1] : p[0], right_swapped ? p[3] : p[2], right_swapped ? p[2] : p[3],
            left_swapped ? p[0] : p[1]};
}

Box clip_box_points(const Box& box, uint32_t width, uint32_t height) {
    const float max_x = static_cast<float>(width) - 1.0f;
    const float max_y = static_cast<float>(height) - 1.0f;
    // max(v, 0) first, which turns NaN into 0, then min with the upper bound.
    const auto clip = [](float v, float hi) {
        const float low = v > 0.0f ? v : 0.0f;
        return low < hi ? low : hi;
    };
    Box out = box;
    for (Point& p : out) {
        p.x = clip(p.x, max_x);
        p.y = clip(p.y, max_y);
    }
    return out;
}

bool passes_size_test(const Box& box) {
    const auto side = [](Point a, Point b) {
        const float dx = a.x - b.x;
        const float dy = a.y - b.y;
        return to_i32(std::sqrt(dx * dx + dy * dy));
    };
    return side(box[0], box[1]) >= 4 && side(box[0], box[3]) >= 4;
}

void sort_boxes_by_corner(std::vector<Box>& boxes) {
    // Integer keys: a total order, so std::stable_sort applies as is.
    std::stable_sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
        return std::pair{to_i32(a[0].y), to_i32(a[0].x)} < std::pair{to_i32(b[0].y), to_i32(b[0].x)};
    });
}

} // namespace vorx
