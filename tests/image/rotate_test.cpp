// Quarter-turn rotations: where each pixel goes, for one-byte and multi-byte pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "image/ops.hpp"
#include "image_builders.hpp"

namespace vorx {
namespace {

using testing::image_of;
using testing::sample_at;

// A 3 x 2 image (and a 37 x 33 one, larger than a tile) whose pixel (x, y) has the value
// 100 y + x in every channel.
Image numbered(PixelFormat format, uint32_t w, uint32_t h) {
    // Samples are built as 16-bit words, matching the L16 and Rgba16 formats the test uses.
    std::vector<uint16_t> samples;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t c = 0; c < channel_count(format); ++c) samples.push_back(uint16_t(100 * y + x));
    return image_of<uint16_t>(format, w, h, samples);
}

struct RotationCase {
    const char* name;
    std::function<Image(const Image&)> rotate;
    bool swaps_sides;
    // Where source pixel (x, y) of a w x h image lands.
    std::function<std::pair<uint32_t, uint32_t>(uint32_t x, uint32_t y, uint32_t w, uint32_t h)> target;
};

TEST(Rotate, EveryPixelLandsWhereTheTurnSays) {
    // For a clockwise turn, (x, y) goes to (h − 1 − y, x). In a 3 × 2 image, the top-left (0, 0)
    // lands at (1, 0), the top-right corner of the 2 × 3 result.
    const RotationCase cases[] = {
        {"cw", rotate90_cw, true, [](uint32_t x, uint32_t y, uint32_t, uint32_t h) { return std::pair{h - 1 - y, x}; }},
        {"180", rotate180, false,
         [](uint32_t x, uint32_t y, uint32_t w, uint32_t h) { return std::pair{w - 1 - x, h - 1 - y}; }},
        {"ccw", rotate90_ccw, true, [](uint32_t x, uint32_t y, uint32_t w, uint32_t) { return std::pair{y, w - 1 - x}; }},
    };
    // The cases cover a one-channel and a four-channel format. The small size and the odd,
    // non-square 37 × 33 size show whether rows and columns are swapped.
    for (const auto& c : cases)
        for (const auto format : {PixelFormat::L16, PixelFormat::Rgba16})
            for (const auto& [w, h] : {std::pair{3u, 2u}, std::pair{37u, 33u}}) {
                const Image src = numbered(format, w, h);
                const Image out = c.rotate(src);
                ASSERT_EQ(out.format, format);
                ASSERT_EQ(out.width, c.swaps_sides ? h : w) << c.name;
                ASSERT_EQ(out.height, c.swaps_sides ? w : h) << c.name;
                const uint32_t channels = channel_count(format);
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w; ++x) {
                        const auto [tx, ty] = c.target(x, y, w, h);
                        for (uint32_t ch = 0; ch < channels; ++ch)
                            ASSERT_EQ(sample_at<uint16_t>(out, (size_t(ty) * out.width + tx) * channels + ch), 100 * y + x)
                                << c.name << " " << x << "," << y;
                    }
            }
}

TEST(Rotate, OppositeTurnsUndoEachOther) {
    // The 4 × 3 RGB image has 36 bytes, refilled below with i × 5. The largest value is 35 × 5 =
    // 175, so no value wraps and each byte stays distinct.
    const Image src = image_of<uint8_t>(PixelFormat::Rgb8, 4, 3, std::vector<uint8_t>(36, 0));
    Image image = src;
    for (size_t i = 0; i < image.data.size(); ++i) image.data[i] = uint8_t(i * 5);
    EXPECT_EQ(rotate90_ccw(rotate90_cw(image)).data, image.data);
    EXPECT_EQ(rotate180(rotate180(image)).data, image.data);
    // Two clockwise quarter turns must give the same bytes as one half turn.
    EXPECT_EQ(rotate90_cw(rotate90_cw(image)).data, rotate180(image).data);
}

} // namespace
} // namespace vorx
