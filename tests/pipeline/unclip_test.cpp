// The unclip offset: the worked box, the half-pixel grid, and inputs that yield nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "pipeline/unclip.hpp"

namespace vorx {
namespace {

// True when `got` is `expected` read from some start point in the same direction.
bool cyclic_equal(const std::vector<Point>& got, const std::vector<Point>& expected) {
    if (got.size() != expected.size()) return false;
    for (size_t shift = 0; shift < got.size(); ++shift) {
        bool same = true;
        for (size_t i = 0; i < got.size() && same; ++i) same = got[(i + shift) % got.size()] == expected[i];
        if (same) return true;
    }
    return false;
}

std::string describe(const std::vector<Point>& points) {
    std::ostringstream out;
    for (const Point& p : points) out << "(" << p.x << ", " << p.y << ") ";
    return out.str();
}

struct UnclipCase {
    const char* name;
    Box box;
    double ratio;
    std::vector<Point> expected;  // up to the start point
};

TEST(UnclipBox, PushesEverySideOutByRatioTimesAreaOverPerimeter) {
    const UnclipCase cases[] = {
        // Area 40, perimeter 28, d = 20/7: delta 40/7 on the half-pixel grid, mitred corners.
        {"worked box", {Point{0, 0}, Point{10, 0}, Point{10, 4}, Point{0, 4}}, 2.0,
         {{-3, -3}, {13, -3}, {13, 7}, {-3, 7}}},
        // 3.7 enters the grid as 7 (3.5): the same offset shifted by half a pixel.
        {"corners snap toward zero", {Point{3.7f, 0}, Point{13.7f, 0}, Point{13.7f, 4}, Point{3.7f, 4}}, 2.0,
         {{0.5f, -3}, {16.5f, -3}, {16.5f, 7}, {0.5f, 7}}},
        // Area 72, perimeter 36, d = 4 exactly.
        {"whole-pixel distance", {Point{7, 9}, Point{19, 9}, Point{19, 15}, Point{7, 15}}, 2.0,
         {{3, 5}, {23, 5}, {23, 19}, {3, 19}}},
        {"ratio 1 halves the distance", {Point{7, 9}, Point{19, 9}, Point{19, 15}, Point{7, 15}}, 1.0,
         {{5, 7}, {21, 7}, {21, 17}, {5, 17}}},
    };
    for (const auto& c : cases) {
        const auto points = unclip_box(c.box, c.ratio);
        EXPECT_TRUE(cyclic_equal(points, c.expected)) << c.name << ": " << describe(points);
    }
}

TEST(UnclipBox, EveryCoordinateIsOnTheHalfPixelGrid) {
    const Box tilted{Point{10.3f, 2.1f}, Point{30.7f, 12.9f}, Point{27.2f, 19.6f}, Point{6.8f, 8.8f}};
    const auto points = unclip_box(tilted, 2.0);
    ASSERT_GE(points.size(), 4u);
    for (const Point& p : points) {
        EXPECT_EQ(p.x * 2, std::round(p.x * 2)) << p.x;
        EXPECT_EQ(p.y * 2, std::round(p.y * 2)) << p.y;
    }
    EXPECT_NE(points.front(), points.back());
}

TEST(UnclipBox, BoxesBeyondTheGridOrWithoutADistanceGiveNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float huge = 3e38f;
    const Box cases[] = {
        {Point{nan, 0}, Point{10, 0}, Point{10, 4}, Point{0, 4}},
        {Point{0, 0}, Point{huge, 0}, Point{huge, huge}, Point{0, huge}},
        {Point{-3e18f, 0}, Point{3e18f, 0}, Point{3e18f, 4}, Point{-3e18f, 4}},
        {Point{5, 5}, Point{5, 5}, Point{5, 5}, Point{5, 5}},
    };
    for (const Box& box : cases) EXPECT_TRUE(unclip_box(box, 2.0).empty()) << describe({box.begin(), box.end()});
}

} // namespace
} // namespace vorx
