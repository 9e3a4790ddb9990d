// Conversion of every pixel format to 8-bit RGB, single-pixel reads and blank canvases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "image/ops.hpp"
#include "image_builders.hpp"

namespace vorx {
namespace {

using testing::image_of;

TEST(NewRgb8, IsZeroFilledRgbOfTheGivenSize) {
    const Image image = new_rgb8(5, 3);
    EXPECT_EQ(image.width, 5u);
    EXPECT_EQ(image.height, 3u);
    EXPECT_EQ(image.format, PixelFormat::Rgb8);
    // 45 is 5 × 3 pixels × 3 bytes. The ASSERT ends the test before the loop if the size is wrong.
    ASSERT_EQ(image.data.size(), 45u);
    for (uint8_t b : image.data) EXPECT_EQ(b, 0);
}

struct SixteenBitCase {
    uint16_t value;
    uint8_t expected;  // round(value / 257)
};

// The cases sit on both sides of each rounding boundary. 128/257 is just under one half and gives
// 0, and 129/257 is just over and gives 1. 385 and 386 bracket 1.5, and 65406 and 65407 bracket
// 254.5.
TEST(ToRgb8, SixteenBitSamplesRoundToNearestByte) {
    const SixteenBitCase cases[] = {{0, 0}, {128, 0}, {129, 1}, {385, 1}, {386, 2},
                                    {257 * 100, 100}, {65406, 254}, {65407, 255}, {65535, 255}};
    for (const auto& c : cases) {
        // An L16 pixel becomes three equal bytes, so one grey sample checks all three output
        // channels.
        const Image rgb = to_rgb8(image_of<uint16_t>(PixelFormat::L16, 1, 1, {c.value}));
        EXPECT_EQ(rgb.data, (std::vector<uint8_t>{c.expected, c.expected, c.expected})) << c.value;
    }
}

struct FloatCase {
    float value;
    uint8_t expected;  // round(clamp(value, 0, 1) x 255)
};

TEST(ToRgb8, FloatSamplesAreClampedThenScaled) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 0.2 × 255 = 51 exactly, and 0.5 × 255 = 127.5 rounds up to 128. NaN comes out as 0, and 0.49
    // of one step above zero rounds down to 0.
    const FloatCase cases[] = {{-0.5f, 0}, {0.0f, 0}, {0.2f, 51},  {0.5f, 128},
                               {1.0f, 255}, {7.0f, 255}, {nan, 0}, {1.0f / 255.0f * 0.49f, 0}};
    for (const auto& c : cases) {
        // Only red varies. The fixed green 0 and blue 1 show the other channels convert on their
        // own to 0 and 255.
        const Image rgb = to_rgb8(image_of<float>(PixelFormat::Rgb32F, 1, 1, {c.value, 0.0f, 1.0f}));
        EXPECT_EQ(rgb.data, (std::vector<uint8_t>{c.expected, 0, 255})) << c.value;
    }
}

TEST(ToRgb8, GreyFillsAllChannelsAndAlphaIsDropped) {
    // La8 keeps every second sample as grey and drops the alphas 0 and 255. Rgba16 divides by 257,
    // so 257 and 514 become 1 and 2, and its alpha 0 is dropped.
    EXPECT_EQ(to_rgb8(image_of<uint8_t>(PixelFormat::La8, 2, 1, {7, 0, 9, 255})).data,
              (std::vector<uint8_t>{7, 7, 7, 9, 9, 9}));
    EXPECT_EQ(to_rgb8(image_of<uint8_t>(PixelFormat::Rgba8, 1, 1, {1, 2, 3, 4})).data,
              (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(to_rgb8(image_of<uint16_t>(PixelFormat::Rgba16, 1, 1, {257, 514, 65535, 0})).data,
              (std::vector<uint8_t>{1, 2, 255}));
}

TEST(ToRgb8, RgbInputComesBackAsACopy) {
    const Image rgb = image_of<uint8_t>(PixelFormat::Rgb8, 2, 1, {1, 2, 3, 4, 5, 6});
    const Image copy = to_rgb8(rgb);
    EXPECT_EQ(copy.format, PixelFormat::Rgb8);
    EXPECT_EQ(copy.width, 2u);
    EXPECT_EQ(copy.data, rgb.data);
}

TEST(Rgba8At, ReadsAnyFormatAsRgbaWithOpaqueDefault) {
    const Image grey = image_of<uint8_t>(PixelFormat::L8, 2, 2, {10, 20, 30, 40});
    // In a 2 × 2 L8 image, pixel (1, 1) is the fourth sample, 40. A format without alpha reads as
    // alpha 255.
    EXPECT_EQ(rgba8_at(grey, 1, 1), (std::array<uint8_t, 4>{40, 40, 40, 255}));
    const Image grey_alpha = image_of<uint16_t>(PixelFormat::La16, 1, 1, {65535, 257});
    // Both La16 samples are divided by 257: grey 65535 gives 255 and alpha 257 gives 1.
    EXPECT_EQ(rgba8_at(grey_alpha, 0, 0), (std::array<uint8_t, 4>{255, 255, 255, 1}));
    const Image rgba = image_of<float>(PixelFormat::Rgba32F, 2, 1, {0, 0, 0, 0, 1.0f, 0.5f, 0.0f, 0.2f});
    // Pixel 1 starts at sample 4. Its 0.2 alpha scales to 51, as in the float cases above.
    EXPECT_EQ(rgba8_at(rgba, 1, 0), (std::array<uint8_t, 4>{255, 128, 0, 51}));
    const Image rgb = image_of<uint8_t>(PixelFormat::Rgb8, 1, 2, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(rgba8_at(rgb, 0, 1), (std::array<uint8_t, 4>{4, 5, 6, 255}));
}

TEST(FitsImageBudget, IsExactAtTheLimitAndSafeForHugeSizes) {
    // 16384 × 32768 × 1 = 2^29 bytes is the limit itself and is accepted; one more column is
    // refused.
    EXPECT_TRUE(fits_image_budget(16384, 32768, 1));   // exactly 512 MiB
    EXPECT_FALSE(fits_image_budget(16385, 32768, 1));
    EXPECT_TRUE(fits_image_budget(8192, 8192, 8));     // exactly 512 MiB
    EXPECT_FALSE(fits_image_budget(8192, 8193, 8));
    // 2^33 × 2^33 × 16 = 2^70, which wraps to 0 in 64 bits. A wrapped product would pass, so the
    // expected false shows the check does not wrap.
    EXPECT_FALSE(fits_image_budget(1ull << 33, 1ull << 33, 16));  // the product overflows 64 bits
    // A zero dimension gives zero bytes, however large the other one is.
    EXPECT_TRUE(fits_image_budget(1ull << 40, 0, 3));
}

} // namespace
} // namespace vorx
