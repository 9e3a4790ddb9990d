// Error texts of the decoders and the pixel budget.
#include "image/decode/decode_error.hpp"

#include <gtest/gtest.h>

namespace vorx {
namespace {

TEST(DecodeError, FormsTheDecoderMessages) {
    EXPECT_EQ(format_error(ImageFormat::Png, "IHDR: CRC error").message, "Format error decoding Png: IHDR: CRC error");
    EXPECT_EQ(unsupported_feature(ImageFormat::Jpeg, "colour with 2 components").message,
              "The decoder for Jpeg does not support the format features colour with 2 components");
    EXPECT_EQ(memory_limit_exceeded().message, "Memory limit exceeded");
}

TEST(FitsBudget, AllowsExactly512MiBOfPixels) {
    struct Case {
        uint64_t width, height;
        PixelFormat format;
        bool fits;
    };
    const Case cases[] = {
        {16384, 8192, PixelFormat::Rgba8, true},   {16385, 8192, PixelFormat::Rgba8, false},
        {16384, 8193, PixelFormat::Rgba8, false},  {8192, 8192, PixelFormat::Rgba16, true},
        {21845, 8192, PixelFormat::Rgb8, true},    {21846, 8192, PixelFormat::Rgb8, false},
        {0xffffffff, 0xffffffff, PixelFormat::L8, false}, {0, 0xffffffff, PixelFormat::Rgba32F, true},
        {536870912, 1, PixelFormat::L8, true},     {536870913, 1, PixelFormat::L8, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fits_budget(c.width, c.height, c.format), c.fits) << c.width << "x" << c.height;
    }
}

TEST(AllocateImage, RefusesOverBudgetSizes) {
    const auto image = allocate_image(100000, 100000, PixelFormat::Rgb8);
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().message, "Memory limit exceeded");

    const auto small = allocate_image(3, 2, PixelFormat::La16);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->data.size(), 3u * 2 * 4);
}

} // namespace
} // namespace vorx
