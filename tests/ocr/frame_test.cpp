// frame_from_points: the axis-aligned bounds of four corners, NaN coordinates skipped.
#include "ocr/records.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorx {
namespace {

// Checks frame_from_points on worked corner sets, including corners in any order and NaN
// coordinates that are passed over. A case with every x NaN shows the starting bounds the function
// leaves behind.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(FrameFromPoints, BoundsOfTheCorners) {
    struct Case {
        Quad points;
        Frame frame;
    };
    // Frames read width, height, top, left. The third case spans x 9..42 and y 5..22.25, giving
    // {33, 17.25, 5, 9}. Four equal corners give zero size.
    const Case cases[] = {
        {{{{1, 2}, {3, 2}, {3, 4}, {1, 4}}}, {2, 2, 2, 1}},
        {{{{3, 4}, {1, 4}, {1, 2}, {3, 2}}}, {2, 2, 2, 1}},  // any corner order
        {{{{10.5f, 7}, {40, 5}, {42, 20}, {9, 22.25f}}}, {33, 17.25f, 5, 9}},
        {{{{kNaN, 2}, {3, 2}, {3, 4}, {1, 4}}}, {2, 2, 2, 1}},  // one NaN x among finite ones
        {{{{5, 5}, {5, 5}, {5, 5}, {5, 5}}}, {0, 0, 5, 5}},
    };
    for (const Case& c : cases) EXPECT_EQ(frame_from_points(c.points), c.frame);
}

// With every x NaN, the x bounds keep their starting infinities, so left is +inf and width is
// -inf, while y still gives top 1 and height 3.
TEST(FrameFromPoints, AllNaNCoordinatesLeaveTheStartValues) {
    const Frame frame = frame_from_points({{{kNaN, 1}, {kNaN, 2}, {kNaN, 3}, {kNaN, 4}}});
    EXPECT_EQ(frame.left, kInf);
    EXPECT_EQ(frame.width, -kInf);
    EXPECT_EQ(frame.top, 1.0f);
    EXPECT_EQ(frame.height, 3.0f);
}

} // namespace
} // namespace vorx
