// Box unclip through Clipper: the box is normalised by a difference with no clip path, then
// offset with mitred joins (miter limit 2) on integer coordinates at twice pixel resolution.
#include "pipeline/unclip.hpp"

#include <cmath>
#include <cstdint>

#include <polyclipping/clipper.hpp>

#include "common/numeric.hpp"

namespace vorx {
namespace {

constexpr double kGridScale = 2.0;  // Clipper works on half pixels

double side_length(Point a, Point b) {
    const double dx = b.x - a.x;  // differences in single precision, squared in double
    const double dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

ClipperLib::IntPoint to_grid(Point p) {
    return {saturating_cast<ClipperLib::cInt>(kGridScale * double{p.x}),
            saturating_cast<ClipperLib::cInt>(kGridScale * double{p.y})};
}

} // namespace

std::vector<Point> unclip_box(const Box& box, double ratio) {
    double sum = 0.0;
    for (size_t i = 0; i < 4; ++i) {
        const Point a = box[i];
        const Point b = box[(i + 1) % 4];
        sum += double{a.x} * double{b.y} - double{b.x} * double{a.y};
    }
    const double area = std::fabs(sum) * 0.5;
    const double perimeter =
        ((side_length(box[0], box[1]) + side_length(box[1], box[2])) + side_length(box[2], box[3])) +
        side_length(box[3], box[0]);
    const double distance = (ratio * area) / perimeter;
    const double delta = kGridScale * distance;
    if (!std::isfinite(delta)) return {};

    const ClipperLib::Path subject{to_grid(box[1]), to_grid(box[2]), to_grid(box[3]), to_grid(box[0])};
    ClipperLib::PolyTree offset_tree;
    try {
        ClipperLib::Clipper clipper;
        clipper.AddPath(subject, ClipperLib::ptSubject, true);
        ClipperLib::PolyTree normalised;
        clipper.Execute(ClipperLib::ctDifference, normalised, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        ClipperLib::Paths paths;
        ClipperLib::PolyTreeToPaths(normalised, paths);
        ClipperLib::ClipperOffset offset(2.0, 0.0);
        offset.AddPaths(paths, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
        offset.Execute(offset_tree, delta);
    } catch (...) {
        // Clipper throws for coordinates beyond its range: such a box yields nothing.
        return {};
    }
    // Read breadth-first, the first polygon is the root's first child: its outer contour.
    if (offset_tree.ChildCount() == 0) return {};
    const ClipperLib::Path& ring = offset_tree.Childs[0]->Contour;
    std::vector<Point> points;
    points.reserve(ring.size() + 1);
    for (const ClipperLib::IntPoint& q : ring)
        points.push_back({static_cast<float>(double(q.X) / kGridScale), static_cast<float>(double(q.Y) / kGridScale)});
    if (points.empty()) return points;
    // Close the ring, then drop a closing point that repeats the first: each vertex once.
    if (points.back() != points.front()) points.push_back(points.front());
    const Point first = points.front(), last = points.back();
    if (std::fabs(last.x - first.x) < 0.1f && std::fabs(last.y - first.y) < 0.1f) points.pop_back();
    return points;
}

} // namespace vorx
