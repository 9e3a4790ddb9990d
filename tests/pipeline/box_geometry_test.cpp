// Rectangle corners, corner order, clipping, the size test and the reading order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pipeline/box_geometry.hpp"

namespace vorx {
namespace {

// Corners are compared with a 1e-4 tolerance because a rotated corner computed in float, as at 90
// degrees, need not come out as an exact integer.
void expect_box_near(const Box& got, const Box& expected, const char* name) {
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(got[i].x, expected[i].x, 1e-4) << name << " corner " << i;
        EXPECT_NEAR(got[i].y, expected[i].y, 1e-4) << name << " corner " << i;
    }
}

// Centre (10, 20) with sides 8 and 4 spans x 6..14 and y 18..22, listed clockwise from the
// top-left. At 90 degrees the same corners turn, starting at (12, 16).
TEST(RectCorners, StartTopLeftForAngleZeroAndTurnWithTheAngle) {
    expect_box_near(rect_corners({{10, 20}, 8, 4, 0.0f}),
                    {Point{6, 18}, Point{14, 18}, Point{14, 22}, Point{6, 22}}, "angle 0");
    expect_box_near(rect_corners({{10, 20}, 8, 4, 90.0f}),
                    {Point{12, 16}, Point{12, 24}, Point{8, 24}, Point{8, 16}}, "angle 90");
}

struct OrderCase {
    const char* name;
    Box in, out;
};

TEST(OrderBoxPoints, PutsCornersInReadingOrder) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const OrderCase cases[] = {
        {"already ordered", {Point{0, 0}, Point{4, 0}, Point{4, 2}, Point{0, 2}},
         {Point{0, 0}, Point{4, 0}, Point{4, 2}, Point{0, 2}}},
        {"turned by 90", {Point{4, 0}, Point{4, 2}, Point{0, 2}, Point{0, 0}},
         {Point{0, 0}, Point{4, 0}, Point{4, 2}, Point{0, 2}}},
        {"tilted", {Point{1, 5}, Point{2, 0}, Point{9, 1}, Point{8, 6}},
         {Point{2, 0}, Point{9, 1}, Point{8, 6}, Point{1, 5}}},
        {"equal y keeps the earlier point on top", {Point{0, 3}, Point{0, 3}, Point{5, 1}, Point{5, 1}},
         {Point{0, 3}, Point{5, 1}, Point{5, 1}, Point{0, 3}}},
        {"equal x keeps the input order before the y test", {Point{2, 9}, Point{2, 1}, Point{7, 9}, Point{7, 1}},
         {Point{2, 1}, Point{7, 1}, Point{7, 9}, Point{2, 9}}},
    };
    for (const auto& c : cases) EXPECT_EQ(order_box_points(c.in), c.out) << c.name;
    // A NaN x never moves ahead, and NaN comparisons keep the pair's earlier point first.
    const Box with_nan = order_box_points({Point{nan, 0}, Point{1, 5}, Point{3, 1}, Point{0, 2}});
    // The NaN point stays first, and the rest follow from comparisons that involve NaN being
    // false.
    EXPECT_TRUE(std::isnan(with_nan[0].x));
    EXPECT_EQ(with_nan[1], (Point{3, 1}));
    EXPECT_EQ(with_nan[2], (Point{1, 5}));
    EXPECT_EQ(with_nan[3], (Point{0, 2}));
}

TEST(ClipBoxPoints, ClampsToTheLastPixelAndTurnsNaNIntoZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // x is clamped to 0..63 and y to 0..47: 100 becomes 63, 200 becomes 47 and 63.5 becomes 63,
    // while NaN becomes 0.
    const Box clipped = clip_box_points({Point{-1, 5}, Point{100, -3}, Point{nan, 200}, Point{63.5f, nan}}, 64, 48);
    EXPECT_EQ(clipped, (Box{Point{0, 5}, Point{63, 0}, Point{0, 47}, Point{63, 0}}));
}

TEST(PassesSizeTest, SidesBelowFourAfterTruncationFail) {
    const auto box = [](float w, float h) { return Box{Point{0, 0}, Point{w, 0}, Point{w, h}, Point{0, h}}; };
    // 3.9 truncates to 3, below the minimum of 4. The shorter side decides, so 100 by 4 passes.
    EXPECT_FALSE(passes_size_test(box(3.9f, 10)));
    EXPECT_FALSE(passes_size_test(box(10, 3.9f)));
    EXPECT_TRUE(passes_size_test(box(4.0f, 4.0f)));
    EXPECT_TRUE(passes_size_test(box(100, 4.0f)));
}

TEST(SortBoxesByCorner, OrdersByTruncatedRowThenColumnKeepingTies) {
    // The first point holds the position, and the second point's x carries a tag that identifies
    // the box after sorting.
    const auto at = [](float x, float y, float tag) { return Box{Point{x, y}, Point{tag, 0}, Point{}, Point{}}; };
    // The truncated rows are 5, 5, 1, 5 and 9, and the columns are 10, 3, 50, 3 and 0. Sorting
    // gives row 1 (tag 3), then row 5 at column 3 (tags 2 and 4 in input order), then column 10
    // (tag 1), then row 9 (tag 5).
    std::vector<Box> boxes{at(10.9f, 5.2f, 1), at(3.0f, 5.9f, 2), at(50, 1, 3), at(3.5f, 5.1f, 4), at(0, 9, 5)};
    sort_boxes_by_corner(boxes);
    std::vector<float> tags;
    for (const Box& b : boxes) tags.push_back(b[1].x);
    // (3.0, 5.9) and (3.5, 5.1) share row 5 and column 3: they keep their order.
    EXPECT_EQ(tags, (std::vector<float>{3, 2, 4, 1, 5}));
}

} // namespace
} // namespace vorx
