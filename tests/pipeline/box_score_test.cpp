// Box scores: means over the pixels whose centres lie inside the box.
#include <gtest/gtest.h>

#include <vector>

#include "builders.hpp"
#include "pipeline/box_score.hpp"

namespace vorx {
namespace {

using testing::fill_rect;

TEST(BoxScore, AveragesThePixelsWhoseCentresAreInside) {
    std::vector<float> values(10 * 8, 0.0f);
    fill_rect(values, 10, 2, 2, 6, 5, 1.0f);
    const ProbabilityMap map{values, 10, 8};
    struct Case {
        const char* name;
        Box box;
        float expected;
    };
    const Case cases[] = {
        // Centres x + 0.5 in (2, 6) and y + 0.5 in (2, 5): exactly the filled pixels.
        {"box on the block", {Point{2, 2}, Point{6, 2}, Point{6, 5}, Point{2, 5}}, 1.0f},
        // Twice as wide: half of the 24 counted pixels are filled.
        {"half on the block", {Point{2, 2}, Point{10, 2}, Point{10, 5}, Point{2, 5}}, 0.5f},
        // A triangle's worth: the diagonal cuts off pixels whose centres fall outside.
        {"triangle", {Point{2, 2}, Point{6, 2}, Point{6, 2}, Point{2, 5}}, 1.0f},
        {"one row only", {Point{2, 3}, Point{6, 3}, Point{6, 3}, Point{2, 3}}, 0.0f},
        {"outside the map", {Point{20, 20}, Point{30, 20}, Point{30, 30}, Point{20, 30}}, 0.0f},
        {"clipped to the map", {Point{-5, -5}, Point{6, -5}, Point{6, 5}, Point{-5, 5}}, 12.0f / 30.0f},
        // Centres 10.5 and 11.5 lie inside but off the map: columns 4 .. 9 by rows 2 .. 4 count,
        // 6 of the 18 filled.
        {"past the right edge", {Point{4, 2}, Point{12, 2}, Point{12, 5}, Point{4, 5}}, 6.0f / 18.0f},
        // Rows 4 .. 7 by columns 2 .. 5 count, the 4 of row 4 filled.
        {"past the bottom edge", {Point{2, 4}, Point{6, 4}, Point{6, 11}, Point{2, 11}}, 4.0f / 16.0f},
        // Columns 4 .. 9 by rows 4 .. 7, 2 of the 24 filled; the box's last column on the map's
        // last row is the map's last value.
        {"past the bottom right corner", {Point{4, 4}, Point{12, 4}, Point{12, 11}, Point{4, 11}}, 2.0f / 24.0f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(box_score(c.box, map), c.expected) << c.name;
}

TEST(BoxScore, EdgesOffThePixelGridCountPixelsByTheirCentres) {
    // Pixel (x, y) holds (x + 8y) / 64, so the mean tells which columns and rows counted.
    std::vector<float> values(10 * 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 10; ++x) values[size_t(y) * 10 + size_t(x)] = static_cast<float>(x + 8 * y) / 64.0f;
    // Centres x + 0.5 in [2.25, 6.75) and y + 0.5 in [1.25, 4.75): columns 2 .. 6 (mean 4)
    // and rows 1 .. 4 (mean 2.5), so (4 + 8 x 2.5) / 64. Measured at the pixel corner instead,
    // the columns would be 3 .. 6 and the rows 2 .. 4; a whole pixel further, 2 .. 5 and 1 .. 3.
    const Box box{Point{2.25f, 1.25f}, Point{6.75f, 1.25f}, Point{6.75f, 4.75f}, Point{2.25f, 4.75f}};
    EXPECT_EQ(box_score(box, {values, 10, 8}), 0.375f);
}

TEST(BoxScore, ABoxWithoutCountedPixelsScoresZero) {
    const std::vector<float> values(4 * 4, 1.0f);
    // The rows and columns span two pixels, but the sliver between the corners holds no centre.
    const Box sliver{Point{0.1f, 0.1f}, Point{1.9f, 0.2f}, Point{1.9f, 0.3f}, Point{0.1f, 0.2f}};
    EXPECT_EQ(box_score(sliver, {values, 4, 4}), 0.0f);
}

} // namespace
} // namespace vorx
