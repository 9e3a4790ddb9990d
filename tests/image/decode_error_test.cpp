// Error texts of the decoders and budgeted allocation.
#include "image/decode/decode_error.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace vorx {
namespace {

TEST(DecodeError, FormsTheDecoderMessages) {
    // Each helper adds the format's name as format_name spells it, so callers pass only the detail
    // text.
    EXPECT_EQ(format_error(ImageFormat::Png, "IHDR: CRC error").message, "Format error decoding Png: IHDR: CRC error");
    EXPECT_EQ(unsupported_feature(ImageFormat::Jpeg, "colour with 2 components").message,
              "The decoder for Jpeg does not support the format features colour with 2 components");
    EXPECT_EQ(memory_limit_exceeded().message, "Memory limit exceeded");
}

TEST(AllocateImage, RefusesOverBudgetSizes) {
    // 16385 x 8192 RGBA is one column more than 512 MiB.
    for (const auto& [width, height] : {std::pair{100000u, 100000u}, std::pair{16385u, 8192u}}) {
        // 100000 × 100000 × 4 is far over the limit. 16385 × 8192 × 4 = 2^29 + 32768 bytes, just
        // over 2^29.
        const auto image = allocate_image(width, height, PixelFormat::Rgba8);
        ASSERT_FALSE(image);
        EXPECT_EQ(image.error().message, "Memory limit exceeded");
    }

    const auto small = allocate_image(3, 2, PixelFormat::La16);
    ASSERT_TRUE(small);
    // La16 has two 16-bit samples per pixel, so 3 × 2 pixels × 4 bytes = 24.
    EXPECT_EQ(small->data.size(), 3u * 2 * 4);
}

} // namespace
} // namespace vorx
