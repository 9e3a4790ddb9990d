// Side limits, padding and restoration: the sizes, ratios and offsets they record, and their
// failure on sizes that round to nothing or would not fit the image budget.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "builders.hpp"
#include "image/ops.hpp"
#include "pipeline/preprocess.hpp"

namespace vorx {
namespace {

// Single-channel pages that are black unless a value is given.
Image grey_page(uint32_t w, uint32_t h, uint8_t value = 0) { return testing::solid_page(w, h, PixelFormat::L8, value); }

struct LimitCase {
    const char* name;
    uint32_t w, h;
    float max_side, min_side;
    uint32_t expected_w, expected_h;  // 0 when the step fails
    float ratio_w, ratio_h;
};

// Sides change only when a limit forces a resize, and then both sides round to the nearest
// multiple of 32. For example, 4000 x 200 halved is 2000 x 100, which rounds to 63 x 32 = 2016 by
// 3 x 32 = 96. In "both steps" the halving gives 2016 x 64, then the factor 100 / 64 gives 3150 x
// 100, which rounds to 3136 x 96. Each ratio is the product of both steps.
TEST(LimitImageSides, ScalesToMultiplesOf32AndRecordsTheRatios) {
    const LimitCase cases[] = {
        {"within limits", 640, 480, 2000, 30, 640, 480, 1.0f, 1.0f},
        {"long side halved", 4000, 200, 2000, 30, 2016, 96, 4000.0f / 2016.0f, 200.0f / 96.0f},
        {"short side raised", 100, 20, 2000, 30, 160, 32, 100.0f / 160.0f, 20.0f / 32.0f},
        {"both steps", 4000, 100, 2000, 100, 3136, 96, (4000.0f / 2016.0f) * (2016.0f / 3136.0f),
         (100.0f / 64.0f) * (64.0f / 96.0f)},
        {"long side exactly at the maximum", 2000, 500, 2000, 30, 2000, 500, 1.0f, 1.0f},
        {"short side exactly at the minimum", 320, 30, 2000, 30, 320, 30, 1.0f, 1.0f},
        {"tall page", 200, 4000, 2000, 30, 96, 2016, 200.0f / 96.0f, 4000.0f / 2016.0f},
    };
    for (const auto& c : cases) {
        TransformMap transforms;
        auto page = limit_image_sides(grey_page(c.w, c.h), c.max_side, c.min_side, transforms);
        ASSERT_TRUE(page) << c.name << ": " << page.error().to_string();
        EXPECT_EQ(page->width, c.expected_w) << c.name;
        EXPECT_EQ(page->height, c.expected_h) << c.name;
        EXPECT_EQ(page->format, PixelFormat::L8) << c.name;
        EXPECT_FLOAT_EQ(transforms.at("preprocess").at("ratio_w"), c.ratio_w) << c.name;
        EXPECT_FLOAT_EQ(transforms.at("preprocess").at("ratio_h"), c.ratio_h) << c.name;
        // All scaling is recorded under the single step "preprocess".
        EXPECT_EQ(transforms.size(), 1u);
    }
}

TEST(LimitImageSides, ASideThatRoundsToZeroFails) {
    TransformMap transforms;
    // Scaling 3000 x 10 by 2000 / 3000 leaves a short side near 6.7, which rounds to zero
    // multiples of 32.
    auto page = limit_image_sides(grey_page(3000, 10), 2000, 30, transforms);
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error(), OcrError::preprocess("resize_w or resize_h is less than or equal to 0"));
    // A failed step records nothing.
    EXPECT_TRUE(transforms.empty());
}

TEST(LimitImageSides, AHugeMinimumSideFailsInsteadOfAllocating) {
    // With the long limit at the float maximum, only the short-side step acts. Even 1e5 would turn
    // the 100 x 50 page into 200000 x 100000 pixels, far past the 512 MiB budget named in the
    // message.
    for (const float min_side : {1e5f, 1e9f, 3e9f, std::numeric_limits<float>::max()}) {
        TransformMap transforms;
        auto page = limit_image_sides(grey_page(100, 50), std::numeric_limits<float>::max(), min_side, transforms);
        ASSERT_FALSE(page) << min_side;
        EXPECT_EQ(page.error().kind(), OcrError::Kind::Preprocess);
        EXPECT_NE(page.error().message().find("512 MiB"), std::string::npos) << page.error().message();
    }
}

struct PadCase {
    const char* name;
    uint32_t w, h;
    float min_height, ratio;
    uint32_t expected_h;
    float top;
};

// A page is padded when its height is at most min_height or its width exceeds ratio times its
// height; a ratio of -1 switches the width test off. With T = max(width / ratio truncated,
// min_height) and P = |2T - height|, each band gets P / 2 rows, truncated. In the first case T =
// 252, so P = 504 - 96 = 408 and each band has 204 rows. In the 10 x 3 case P = 57, so each band
// has 28 rows and the page ends 59 high.
TEST(PadImage, PadsLowOrWidePagesWithEqualBlackBands) {
    const PadCase cases[] = {
        {"wide page after halving", 2016, 96, 30, 8, 504, 204},
        {"low page, ratio test off", 320, 30, 30, -1, 60, 15},
        {"height equal to the minimum pads", 240, 30, 30, 8, 60, 15},
        {"one row higher does not", 240, 31, 30, 8, 31, 0},
        {"exactly eight times as wide does not", 240, 30, 10, 8, 30, 0},
        {"odd difference adds one row less", 10, 3, 30, 8, 59, 28},
        {"ratio off and tall enough", 5000, 31, 30, -1, 31, 0},
    };
    for (const auto& c : cases) {
        TransformMap transforms;
        auto page = pad_image(grey_page(c.w, c.h, 200), c.min_height, c.ratio, transforms);
        ASSERT_TRUE(page) << c.name;
        EXPECT_EQ(page->width, c.w) << c.name;
        EXPECT_EQ(page->height, c.expected_h) << c.name;
        // The "padding_1" entry is written for every page, with top 0 and left 0 when nothing is
        // added.
        EXPECT_EQ(transforms.at("padding_1").at("top"), c.top) << c.name;
        EXPECT_EQ(transforms.at("padding_1").at("left"), 0.0f) << c.name;
        // Only a padded page is converted to RGB.
        EXPECT_EQ(page->format, c.top > 0 ? PixelFormat::Rgb8 : PixelFormat::L8) << c.name;
    }
}

TEST(PadImage, ThePageSitsBetweenTheBandsAgainstTheLeftEdge) {
    Image page = grey_page(4, 2);
    page.data = {1, 2, 3, 4, 5, 6, 7, 8};
    TransformMap transforms;
    // T = max(4 / 8 truncated, 5) = 5, P = |10 - 2| = 8: four black rows on each side.
    auto padded = pad_image(page, 5, 8, transforms);
    ASSERT_TRUE(padded);
    ASSERT_EQ(padded->height, 10u);
    // A black RGB buffer of 4 x 10 pixels. The grey rows start after four black rows, at byte 4 *
    // 4 * 3, and each grey byte fills all three channels.
    std::vector<uint8_t> expected(4 * 10 * 3, 0);
    for (size_t i = 0; i < 8; ++i)
        for (size_t c = 0; c < 3; ++c) expected[4 * 4 * 3 + i * 3 + c] = page.data[i];
    EXPECT_EQ(padded->data, expected);
}

TEST(PadImage, ExtremeSettingsFailInsteadOfAllocating) {
    // Each pair asks for a padded height far past the image budget, either through a tiny ratio
    // (640 / 1e-30) or through a huge minimum height, and must fail as a preprocess error.
    const std::pair<float, float> cases[] = {{30.0f, 1e-30f}, {1e12f, 8.0f}, {3e9f, -1.0f}, {30.0f, 1e-6f}};
    for (const auto& [min_height, ratio] : cases) {
        TransformMap transforms;
        auto page = pad_image(grey_page(640, 20), min_height, ratio, transforms);
        ASSERT_FALSE(page) << min_height << " " << ratio;
        EXPECT_EQ(page.error().kind(), OcrError::Kind::Preprocess);
    }
}

// Limiting turns 4000 x 200 into 2016 x 96, then padding adds 204 rows above. Restoring first
// subtracts that top offset and then scales by 200 / 96 and 4000 / 2016, so x = 2016 maps back to
// 4000.
TEST(RestoreBoxes, UndoesPaddingThenScaling) {
    TransformMap transforms;
    auto limited = limit_image_sides(grey_page(4000, 200), 2000, 30, transforms);
    ASSERT_TRUE(limited);
    auto padded = pad_image(std::move(*limited), 30, 8, transforms);
    ASSERT_TRUE(padded);
    ASSERT_EQ(padded->height, 504u);
    std::vector<Box> boxes{{Point{100, 250}, Point{2016, 250}, Point{2016, 300}, Point{100, 300}}};
    // The input image size is passed as height, then width.
    restore_boxes(boxes, transforms, 200, 4000);
    EXPECT_NEAR(boxes[0][0].y, (250.0 - 204.0) * 200.0 / 96.0, 1e-3);
    EXPECT_NEAR(boxes[0][0].x, 100.0 * 4000.0 / 2016.0, 1e-3);
    EXPECT_NEAR(boxes[0][1].x, 4000.0f, 1e-3);
    EXPECT_NEAR(boxes[0][2].y, (300.0 - 204.0) * 200.0 / 96.0, 1e-3);
}

// Points are clamped to 0..width and 0..height inclusive. A NaN coordinate passes through the
// clamp, while the other coordinate of the same point is still clamped.
TEST(RestoreBoxes, ClampsToTheInputImageAndKeepsNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Box> boxes{{Point{-3, 1e9f}, Point{641, -0.5f}, Point{nan, 10}, Point{640, 480}}};
    restore_boxes(boxes, TransformMap{}, 480, 640);
    EXPECT_EQ(boxes[0][0], (Point{0, 480}));
    EXPECT_EQ(boxes[0][1], (Point{640, 0}));
    EXPECT_TRUE(std::isnan(boxes[0][2].x));
    EXPECT_EQ(boxes[0][2].y, 10.0f);
    EXPECT_EQ(boxes[0][3], (Point{640, 480}));
}

TEST(RestoreBoxes, MissingParametersAndUnknownStepsChangeNothing) {
    // Empty parameter maps for the known steps and the unknown step "zoom" are skipped. Every
    // point also lies within 100 x 100, so clamping changes nothing either.
    const TransformMap transforms{{"padding_1", {}}, {"preprocess", {}}, {"zoom", {{"ratio_w", 5.0f}}}};
    std::vector<Box> boxes{{Point{1, 2}, Point{3, 4}, Point{5, 6}, Point{7, 8}}};
    restore_boxes(boxes, transforms, 100, 100);
    EXPECT_EQ(boxes[0], (Box{Point{1, 2}, Point{3, 4}, Point{5, 6}, Point{7, 8}}));
}

} // namespace
} // namespace vorx
