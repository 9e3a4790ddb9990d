// Text-region crops: sizes, the upright turn, edge sampling and the memory budget.
#include "pipeline/text_crop.hpp"

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "scripted_model.hpp"

namespace vorx {
namespace {

// A page whose pixel (x, y) is (10x + y, 2y, 7) in red, green, blue.
Image gradient_page(uint32_t width, uint32_t height) {
    Image page{width, height, PixelFormat::Rgb8, {}};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            page.data.push_back(static_cast<uint8_t>(10 * x + y));
            page.data.push_back(static_cast<uint8_t>(2 * y));
            page.data.push_back(7);
        }
    }
    return page;
}

const uint8_t* pixel(const Image& image, uint32_t x, uint32_t y) {
    return image.data.data() + (static_cast<size_t>(y) * image.width + x) * 3;
}

Box rect_box(float x0, float y0, float x1, float y1) { return {Point{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// The inverse transform of a pure shift: crop (x, y) samples page (x + dx, y + dy).
Transform3 shift(double dx, double dy) { return {1, 0, dx, 0, 1, dy, 0, 0, 1}; }

TEST(CropTextBox, TurnsCropsAtLeastOneAndAHalfTimesAsHighAsWide) {
    const Image page = test::solid_rgb(64, 64, 90, 90, 90);
    struct Case {
        float w, h;
        uint32_t out_w, out_h;
    };
    for (const Case& c : {Case{20, 30, 30, 20}, Case{21, 31, 21, 31}, Case{40, 10, 40, 10}}) {
        const auto crop = crop_text_box(page, rect_box(2, 2, 2 + c.w, 2 + c.h));
        ASSERT_TRUE(crop.ok());
        EXPECT_EQ(crop->width, c.out_w) << c.w << "x" << c.h;
        EXPECT_EQ(crop->height, c.out_h) << c.w << "x" << c.h;
        EXPECT_EQ(crop->format, PixelFormat::Rgb8);
    }
}

TEST(CropTextBox, TallCropIsTurnedClockwise) {
    // A 5 x 10 box: crop pixel (x, y) comes from page (3 + x, 2 + y) and, turned clockwise,
    // lands at (9 - y, x). So the box's top-left pixel ends in the top-right corner and its
    // bottom-left pixel in the top-left corner.
    const Image page = gradient_page(16, 16);
    const auto crop = crop_text_box(page, rect_box(3, 2, 8, 12));
    ASSERT_TRUE(crop.ok());
    ASSERT_EQ(crop->width, 10u);
    ASSERT_EQ(crop->height, 5u);
    for (uint32_t y = 0; y < 10; ++y) {
        for (uint32_t x = 0; x < 5; ++x) {
            for (int c = 0; c < 2; ++c) {
                EXPECT_LE(std::abs(pixel(*crop, 9 - y, x)[c] - pixel(page, 3 + x, 2 + y)[c]), 1)
                    << "box pixel " << x << "," << y << " channel " << c;
            }
        }
    }
}

TEST(CropTextBox, AxisAlignedBoxCopiesItsRegionThroughTheFullSolve) {
    const Image page = gradient_page(16, 12);
    const auto crop = crop_text_box(page, rect_box(3, 2, 11, 6));
    ASSERT_TRUE(crop.ok());
    ASSERT_EQ(crop->width, 8u);
    ASSERT_EQ(crop->height, 4u);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            for (int c = 0; c < 3; ++c) {
                // Sampling may land a hair below the pixel and truncate by one.
                EXPECT_LE(std::abs(pixel(*crop, x, y)[c] - pixel(page, 3 + x, 2 + y)[c]), 1) << x << "," << y;
            }
        }
    }
}

TEST(WarpPerspective, PositionsLeftOfOrAboveThePageStayBlack) {
    const Image page = test::solid_rgb(4, 4, 200, 100, 50);
    const auto left = warp_perspective(page, shift(-0.5, 0.0), 2, 2);
    ASSERT_TRUE(left.ok());
    EXPECT_EQ(pixel(*left, 0, 0)[0], 0);    // x = -0.5: floor below 0
    EXPECT_EQ(pixel(*left, 1, 0)[0], 200);  // x = 0.5: interpolated
    const auto above = warp_perspective(page, shift(0.0, -0.5), 2, 2);
    ASSERT_TRUE(above.ok());
    EXPECT_EQ(pixel(*above, 0, 0)[0], 0);
    EXPECT_EQ(pixel(*above, 0, 1)[0], 200);
}

TEST(WarpPerspective, LastColumnAndRowAreCopiedWithoutInterpolation) {
    const Image page = gradient_page(4, 4);
    const auto crop = warp_perspective(page, shift(0.5, 0.5), 4, 4);
    ASSERT_TRUE(crop.ok());
    // (3.5, 1.5): floor in the last column; the pixel (3, 1) itself.
    EXPECT_EQ(pixel(*crop, 3, 1)[0], pixel(page, 3, 1)[0]);
    EXPECT_EQ(pixel(*crop, 3, 1)[1], pixel(page, 3, 1)[1]);
    // (1.5, 3.5): the last row.
    EXPECT_EQ(pixel(*crop, 1, 3)[0], pixel(page, 1, 3)[0]);
    // Inside: the mean of four neighbours, (10 + 11 + 20 + 21) / 4 = 15.5 truncated.
    EXPECT_EQ(pixel(*crop, 1, 0)[0], 15);
    // Past the last column: black.
    const auto beyond = warp_perspective(page, shift(4.0, 0.0), 1, 1);
    ASSERT_TRUE(beyond.ok());
    EXPECT_EQ(pixel(*beyond, 0, 0)[0], 0);
}

TEST(WarpPerspective, InterpolatedValuesAreTruncated) {
    // 255 and 254 side by side, sampled a tenth of the way: 254.9 becomes 254.
    Image page{2, 2, PixelFormat::Rgb8, {255, 255, 255, 254, 254, 254, 255, 255, 255, 254, 254, 254}};
    const auto crop = warp_perspective(page, shift(0.1, 0.0), 1, 1);
    ASSERT_TRUE(crop.ok());
    EXPECT_EQ(pixel(*crop, 0, 0)[0], 254);
}

TEST(WarpPerspective, ReadsOtherPixelFormatsAsRgb) {
    const Image grey{2, 2, PixelFormat::L8, {40, 40, 40, 40}};
    const auto crop = warp_perspective(grey, shift(0.0, 0.0), 1, 1);
    ASSERT_TRUE(crop.ok());
    EXPECT_EQ(std::vector<uint8_t>(crop->data.begin(), crop->data.end()), (std::vector<uint8_t>{40, 40, 40}));
}

TEST(CropTextBox, CropBeyondTheImageBudgetFailsCleanly) {
    const Image page = test::solid_rgb(8, 8, 1, 1, 1);
    const auto crop = crop_text_box(page, rect_box(0, 0, 1e6f, 1e6f));
    ASSERT_FALSE(crop.ok());
    EXPECT_EQ(crop.error().kind(), OcrError::Kind::ImageError);
}

} // namespace
} // namespace vorx
