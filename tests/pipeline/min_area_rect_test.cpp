// The minimum-area rectangle on each of its roads: one, two, three points, hull, degenerate
// hull and the edge sweep, with sizes truncated toward zero.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "pipeline/min_area_rect.hpp"

namespace vorx {
namespace {

struct RectCase {
    const char* name;
    std::vector<Point> points;
    Point center;
    int32_t width, height;
    float angle;
};

TEST(MinAreaRect, EveryRoadGivesTheExpectedRectangle) {
    const RectCase cases[] = {
        {"one point", {{3, 4}}, {3, 4}, 0, 0, 0},
        {"two points", {{0, 0}, {3, 4}}, {1.5f, 2}, 5, 0, std::atan2(4.0f, 3.0f) * 57.29578f},
        {"two identical points", {{2, 2}, {2, 2}}, {2, 2}, 0, 0, 0},
        {"three collinear points", {{0, 0}, {2, 2}, {4, 4}}, {2, 2}, 5, 0, 45},
        {"four collinear points: bounding box", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {1.5f, 1.5f}, 3, 3, 0},
        {"four identical points", {{7, 8}, {7, 8}, {7, 8}, {7, 8}}, {7, 8}, 0, 0, 0},
        {"axis-aligned square: the first edge wins", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {5, 5}, 10, 10, 0},
        {"diamond", {{10, 0}, {20, 10}, {10, 20}, {0, 10}}, {10, 10}, 14, 14, 45},
        {"sizes truncate", {{0, 0}, {9.99f, 0}, {9.99f, 5}, {0, 5}}, {4.995f, 2.5f}, 9, 5, 0},
    };
    for (const auto& c : cases) {
        auto rect = min_area_rect(c.points);
        ASSERT_TRUE(rect) << c.name << ": " << rect.error();
        EXPECT_NEAR(rect->center.x, c.center.x, 1e-4) << c.name;
        EXPECT_NEAR(rect->center.y, c.center.y, 1e-4) << c.name;
        EXPECT_EQ(rect->width, c.width) << c.name;
        EXPECT_EQ(rect->height, c.height) << c.name;
        EXPECT_NEAR(rect->angle, c.angle, 1e-4) << c.name;
    }
}

TEST(MinAreaRect, FailsWithoutPointsOrWithoutAnyUsableEdge) {
    auto empty = min_area_rect(std::vector<Point>{});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "Empty contour");
    auto same = min_area_rect(std::vector<Point>{{1, 1}, {1, 1}, {1, 1}});
    ASSERT_FALSE(same);
    EXPECT_EQ(same.error(), "Failed to compute minimum area rectangle");
}

// Boundary points of a filled block, row by row from the top, left to right.
std::vector<Point> block_boundary(int x0, int y0, int x1, int y1, bool with_interior) {
    std::vector<Point> points;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (with_interior || x == x0 || x == x1 || y == y0 || y == y1) points.push_back({float(x), float(y)});
    return points;
}

TEST(MinAreaRect, InteriorPointsChangeNothing) {
    auto boundary = min_area_rect(block_boundary(3, 4, 20, 9, false));
    auto filled = min_area_rect(block_boundary(3, 4, 20, 9, true));
    ASSERT_TRUE(boundary);
    ASSERT_TRUE(filled);
    EXPECT_EQ(boundary->width, 17);
    EXPECT_EQ(boundary->height, 5);
    EXPECT_EQ(boundary->center, (Point{11.5f, 6.5f}));
    EXPECT_EQ(filled->width, boundary->width);
    EXPECT_EQ(filled->height, boundary->height);
    EXPECT_EQ(filled->center, boundary->center);
    EXPECT_EQ(filled->angle, boundary->angle);
}

TEST(MinAreaRect, FindsTheTiltOfARotatedPointSet) {
    // A 40 x 10 rectangle turned by 30 degrees, sampled on its outline.
    const float a = 30.0f / 57.29578f;
    std::vector<Point> points;
    for (int i = 0; i <= 40; ++i)
        for (int j : {0, 10}) points.push_back({i * std::cos(a) - j * std::sin(a), i * std::sin(a) + j * std::cos(a)});
    auto rect = min_area_rect(points);
    ASSERT_TRUE(rect);
    // 40 and 10 up to rounding, truncated: 39 or 40, 9 or 10, along either side.
    const int32_t longer = std::max(rect->width, rect->height);
    const int32_t shorter = std::min(rect->width, rect->height);
    EXPECT_GE(longer, 39);
    EXPECT_LE(longer, 40);
    EXPECT_GE(shorter, 9);
    EXPECT_LE(shorter, 10);
    EXPECT_NEAR(rect->center.x, 20 * std::cos(a) - 5 * std::sin(a), 1e-3);
    EXPECT_NEAR(rect->center.y, 20 * std::sin(a) + 5 * std::cos(a), 1e-3);
    EXPECT_NEAR(std::fmod(rect->angle + 360.0f, 90.0f), 30.0f, 1e-3);
}

TEST(SortPointsByPolarAngle, NearerPointsComeFirstAmongEqualAngles) {
    std::vector<Point> points{{0, 0}, {4, 4}, {3, 0}, {1, 1}, {1, 0}, {-2, 2}, {2, 2}};
    sort_points_by_polar_angle(points);
    EXPECT_EQ(points, (std::vector<Point>{{0, 0}, {1, 0}, {3, 0}, {1, 1}, {2, 2}, {4, 4}, {-2, 2}}));
}

TEST(MinAreaRect, EqualAnglesInAnyOrderStillEncloseEveryPoint) {
    // (6, 0) precedes the nearer (2, 0) on the pivot's own row. Kept in input order, the scan
    // would drop (6, 0) and return the 4 x 4 square at (2, 2), which leaves it outside.
    auto rect = min_area_rect(std::vector<Point>{{0, 0}, {6, 0}, {2, 0}, {4, 4}, {0, 4}});
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->width, 6);
    EXPECT_EQ(rect->height, 4);
    EXPECT_EQ(rect->center, (Point{3, 2}));
    EXPECT_EQ(rect->angle, 0.0f);
}

TEST(MinAreaRect, NaNCoordinatesNeverCrash) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<Point>> inputs{
        {{nan, nan}, {nan, nan}, {nan, nan}, {nan, nan}},
        {{0, 0}, {nan, 1}, {5, nan}, {5, 5}, {0, 5}, {nan, nan}},
        {{nan, 0}, {1, 1}, {2, 0}},
        {{0, 0}, {nan, nan}},
    };
    for (const auto& points : inputs) {
        auto rect = min_area_rect(points);  // a value or one of the two errors, never a crash
        if (!rect) {
            EXPECT_EQ(rect.error(), "Failed to compute minimum area rectangle");
        }
    }
}

} // namespace
} // namespace vorx
