// Minimum-area rectangle: pivot, polar sort, Graham scan, and the sweep over the hull's edges.
// All arithmetic is in single precision; NaN coordinates flow through the comparisons
// (a comparison with NaN is false, so it never replaces a candidate or pops a point).
#include "pipeline/min_area_rect.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "common/numeric.hpp"

namespace vorx {
namespace {

constexpr float kFloatMax = 3.4028235e38f;
constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kMinEdgeLength = 1e-6f;

float cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
Point minus(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }

struct PolarKey {
    Point point;
    float angle;
    float squared_distance;
};

// "a goes before b": a strictly smaller angle, or an equal angle and a strictly smaller
// distance. With a NaN angle both directions are false, so the pair counts as equal.
bool polar_less(const PolarKey& a, const PolarKey& b) {
    return a.angle < b.angle || (a.angle == b.angle && a.squared_distance < b.squared_distance);
}

// A stable bottom-up merge sort: an element of the right run is taken before one of the left
// run only when it is strictly less. Unlike std::stable_sort it needs no strict weak order: a
// NaN angle is "equal" to every angle, which is not transitive, yet every merge step stays
// well defined, and for inputs without NaN the result is the ordinary stable sort.
void merge_sort(std::vector<PolarKey>& keys) {
    std::vector<PolarKey> buffer(keys.size());
    for (size_t run = 1; run < keys.size(); run *= 2) {
        for (size_t lo = 0; lo < keys.size(); lo += 2 * run) {
            const size_t mid = std::min(lo + run, keys.size());
            const size_t hi = std::min(lo + 2 * run, keys.size());
            size_t l = lo, r = mid, out = lo;
            while (l < mid && r < hi) buffer[out++] = polar_less(keys[r], keys[l]) ? keys[r++] : keys[l++];
            while (l < mid) buffer[out++] = keys[l++];
            while (r < hi) buffer[out++] = keys[r++];
        }
        keys.swap(buffer);
    }
}

// The axis-aligned bounds of all points, for inputs whose hull is a point or a segment.
RotatedRect bounding_rect(std::span<const Point> points) {
    float min_x = kFloatMax, max_x = -kFloatMax, min_y = kFloatMax, max_y = -kFloatMax;
    for (const Point& p : points) {
        if (p.x < min_x) min_x = p.x;
        if (p.x > max_x) max_x = p.x;
        if (p.y < min_y) min_y = p.y;
        if (p.y > max_y) max_y = p.y;
    }
    return {{(min_x + max_x) * 0.5f, (min_y + max_y) * 0.5f}, to_i32(max_x - min_x), to_i32(max_y - min_y), 0.0f};
}

// One candidate per polygon edge: the points projected along and across the edge; the first
// edge of strictly least area wins.
std::optional<RotatedRect> sweep_edges(std::span<const Point> polygon) {
    std::optional<RotatedRect> best_rect;
    float best = kFloatMax;
    const size_t k = polygon.size();
    for (size_t i = 0; i < k; ++i) {
        const Point e = minus(polygon[(i + 1) % k], polygon[i]);
        const float len = std::sqrt(e.x * e.x + e.y * e.y);
        if (len < kMinEdgeLength) continue;
        const Point u{e.x / len, e.y / len};
        float min_a = kFloatMax, max_a = -kFloatMax, min_b = kFloatMax, max_b = -kFloatMax;
        for (const Point& q : polygon) {
            const float a = u.x * q.x + u.y * q.y;
            const float b = u.x * q.y - u.y * q.x;
            if (a < min_a) min_a = a;
            if (a > max_a) max_a = a;
            if (b < min_b) min_b = b;
            if (b > max_b) max_b = b;
        }
        const float w = max_a - min_a;
        const float h = max_b - min_b;
        const float area = w * h;
        if (!(area < best)) continue;
        best = area;
        const float ca = (min_a + max_a) * 0.5f;
        const float cb = (min_b + max_b) * 0.5f;
        best_rect = RotatedRect{{ca * u.x - cb * u.y, ca * u.y + cb * u.x}, to_i32(w), to_i32(h),
                                std::atan2(u.y, u.x) * kDegreesPerRadian};
    }
    return best_rect;
}

// The convex hull of four or more points, counter-clockwise from the pivot (lowest, then
// leftmost); fewer than three points when they are all collinear or identical.
std::vector<Point> convex_hull(std::span<const Point> points) {
    size_t pivot = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        const Point p = points[i];
        const Point c = points[pivot];
        if (p.y < c.y || (p.y == c.y && p.x < c.x)) pivot = i;
    }
    std::vector<Point> work(points.begin(), points.end());
    std::swap(work[0], work[pivot]);
    sort_points_by_polar_angle(work);
    std::vector<Point> hull{work[0], work[1]};
    for (size_t i = 2; i < work.size(); ++i) {
        const Point p = work[i];
        while (hull.size() >= 2) {
            const Point below = hull[hull.size() - 2];
            if (!(cross(minus(hull.back(), below), minus(p, below)) <= 0.0f)) break;
            hull.pop_back();
        }
        hull.push_back(p);
    }
    return hull;
}

} // namespace

void sort_points_by_polar_angle(std::vector<Point>& points) {
    if (points.size() < 3) return;
    const Point pivot = points[0];
    std::vector<PolarKey> keys;
    keys.reserve(points.size() - 1);
    for (size_t i = 1; i < points.size(); ++i) {
        const Point d = minus(points[i], pivot);
        keys.push_back({points[i], std::atan2(d.y, d.x), d.x * d.x + d.y * d.y});
    }
    merge_sort(keys);
    for (size_t i = 0; i < keys.size(); ++i) points[i + 1] = keys[i].point;
}

Result<RotatedRect, std::string> min_area_rect(std::span<const Point> points) {
    switch (points.size()) {
    case 0: return Err(std::string("Empty contour"));
    case 1: return RotatedRect{points[0], 0, 0, 0.0f};
    case 2: {
        const Point a = points[0], b = points[1];
        const Point d = minus(b, a);
        return RotatedRect{{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}, to_i32(std::sqrt(d.x * d.x + d.y * d.y)), 0,
                           std::atan2(d.y, d.x) * kDegreesPerRadian};
    }
    default: break;
    }
    std::optional<RotatedRect> rect;
    if (points.size() == 3) {
        rect = sweep_edges(points);
    } else {
        const std::vector<Point> hull = convex_hull(points);
        if (hull.size() < 3) return bounding_rect(points);
        rect = sweep_edges(hull);
    }
    if (!rect) return Err(std::string("Failed to compute minimum area rectangle"));
    return *rect;
}

} // namespace vorx
