// The triangle-filter resize: copies at the same size, shrinking and enlarging against a
// reference computed in double precision, and the pixel format kept through the resize.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "image/ops.hpp"
#include "image_builders.hpp"

namespace vorx {
namespace {

using testing::image_of;
using testing::sample_at;

// The filter written out directly in double: output i samples around (i + 0.5) x ratio - 0.5
// with a triangle of half-width max(ratio, 1), weights normalised over the clamped window.
std::vector<std::vector<double>> reference_weights(uint32_t in, uint32_t out, std::vector<int64_t>& first) {
    // The ratio of input to output length in input pixels per output pixel; for 7 → 3 it is 2.333
    // and for 3 → 8 it is 0.375.
    const double ratio = double(in) / double(out);
    // The triangle's half-width in input pixels. It stays 1 when enlarging, so only the two
    // nearest inputs take part. It grows to the ratio when shrinking, so every input under an
    // output pixel contributes.
    const double scale = std::max(ratio, 1.0);
    std::vector<std::vector<double>> table(out);
    first.assign(out, 0);
    for (uint32_t i = 0; i < out; ++i) {
        // The centre is measured from pixel edges, so output 0 of 7 → 3 sits at 0.5 × 2.333 =
        // 1.1667. Input j's own centre is at j + 0.5, which is why the distance below subtracts
        // 0.5.
        const double centre = (i + 0.5) * ratio;
        // The window is clamped to the image, so a tap before the first pixel is dropped rather
        // than read out of range. For 7 → 3, output 0 gives floor(1.1667 − 2.333) = −2, which
        // becomes 0.
        const int64_t left = std::clamp<int64_t>(int64_t(std::floor(centre - scale)), 0, int64_t(in) - 1);
        // The right end is exclusive and at least left + 1, so every window holds at least one
        // tap. For 7 → 3, output 0 gives ceil(3.5) = 4, so taps 0 to 3 are used.
        const int64_t right = std::clamp<int64_t>(int64_t(std::ceil(centre + scale)), left + 1, int64_t(in));
        double sum = 0;
        for (int64_t j = left; j < right; ++j) {
            // This is the distance from tap j to the sample point, in units of the half-width. For
            // 7 → 3, output 0, taps 0 to 3 give 0.286, 0.143, 0.571 and 1.0.
            const double d = std::fabs((double(j) - (centre - 0.5)) / scale);
            // Taps at or past the half-width get weight 0 but keep their slot, so position k in
            // the row still means input first[i] + k. The example row becomes 0.714, 0.857, 0.429,
            // 0.
            table[i].push_back(d < 1 ? 1 - d : 0);
            sum += table[i].back();
        }
        // Normalising makes every row sum to 1, so windows cut short at a border don't darken the
        // edge. The example row sum of 2.0 gives 0.357, 0.429, 0.214, 0.
        for (double& w : table[i]) w /= sum;
        // This is the input index that table[i][0] weighs. The caller adds the tap position to it.
        first[i] = left;
    }
    return table;
}

// Unrounded reference values of a one-channel image resized to width x height.
std::vector<double> reference_resize(const std::vector<double>& src, uint32_t in_w, uint32_t in_h,
                                     uint32_t width, uint32_t height) {
    // The filter is separable: one weight table per axis, each with its own first-tap offsets.
    std::vector<int64_t> fx, fy;
    const auto wx = reference_weights(in_w, width, fx);
    const auto wy = reference_weights(in_h, height, fy);
    std::vector<double> out(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            double v = 0;
            // Each output is the sum over the 2-D window of the product of the row weight and the
            // column weight. Rows are offset by fy[y] and columns by fx[x].
            for (size_t a = 0; a < wy[y].size(); ++a)
                for (size_t b = 0; b < wx[x].size(); ++b)
                    v += wy[y][a] * wx[x][b] * src[size_t(fy[y] + a) * in_w + size_t(fx[x] + b)];
            // The value is left unrounded, so callers compare with a tolerance of half a step.
            out[size_t(y) * width + x] = v;
        }
    return out;
}

// Since 97 is odd, the first 256 values are all distinct, and neighbours differ widely (13, 110,
// 207, 48). A misplaced weight therefore changes the result visibly.
std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t((i * 97 + 13) % 256);
    return v;
}

// At ratio 1 the half-width is 1 and output i samples exactly at input i (distance 0, weight 1).
// Its neighbours sit at distance 1 and weigh 0, so the output must equal the input byte for byte.
TEST(ResizeTriangle, SameSizeIsAnExactCopy) {
    const Image image = image_of<uint8_t>(PixelFormat::Rgb8, 3, 2, pattern(18));
    const Image out = resize_triangle(image, 3, 2);
    EXPECT_EQ(out.format, image.format);
    EXPECT_EQ(out.width, 3u);
    // The raw bytes are compared, so at this size not even rounding may change a sample.
    EXPECT_EQ(out.data, image.data);
}

struct SizeCase {
    uint32_t in_w, in_h, out_w, out_h;
};

TEST(ResizeTriangle, GreyMatchesTheDoubleReference) {
    const SizeCase cases[] = {
        {7, 5, 3, 2},    // shrink both axes, non-integer ratios
        {9, 6, 3, 3},    // shrink by 3 and by 2
        {3, 2, 8, 7},    // enlarge
        {4, 4, 9, 2},    // enlarge one axis, shrink the other
        {5, 3, 5, 11},   // one axis unchanged
        {1, 1, 4, 3},    // a single pixel spreads everywhere
        {13, 1, 1, 1},   // everything into one pixel
    };
    // Each case is built from the same pattern and checked against the double reference at every
    // output sample.
    for (const auto& c : cases) {
        const auto src = pattern(size_t(c.in_w) * c.in_h);
        // In a one-channel 8-bit image, byte i of data is sample i, so the output can be indexed
        // directly below.
        const Image out = resize_triangle(image_of<uint8_t>(PixelFormat::L8, c.in_w, c.in_h, src), c.out_w, c.out_h);
        ASSERT_EQ(out.format, PixelFormat::L8);
        ASSERT_EQ(out.width, c.out_w);
        ASSERT_EQ(out.height, c.out_h);
        const auto ref = reference_resize(std::vector<double>(src.begin(), src.end()), c.in_w, c.in_h, c.out_w, c.out_h);
        // The output is rounded to an integer, so it may be up to 0.5 from the exact value. The
        // extra 1e-3 absorbs floating error in the resize itself.
        for (size_t i = 0; i < ref.size(); ++i)
            EXPECT_LE(std::fabs(double(out.data[i]) - ref[i]), 0.5 + 1e-3)
                << c.in_w << "x" << c.in_h << " -> " << c.out_w << "x" << c.out_h << " at " << i;
    }
}

// Two pixels into one weigh 0.5 each, so the result is their mean, exactly: a mean halfway
// between two integers rounds up (half away from zero).
TEST(ResizeTriangle, HalfwayValuesRoundAwayFromZero) {
    // The samples are held as uint16 for both formats and narrowed to bytes when the format is L8.
    struct Case {
        PixelFormat format;
        uint32_t in_w, in_h;
        std::vector<uint16_t> samples;
        uint16_t want;
    };
    // For 2 → 1, the ratio and half-width are 2 and the centre is 1. Both taps lie 0.25 from the
    // sample point, weigh 0.75 each and normalise to 0.5. So 10 and 13 give exactly 11.5, which
    // must round to 12.
    const Case cases[] = {
        {PixelFormat::L8, 2, 1, {10, 13}, 12},   // 11.5
        {PixelFormat::L8, 1, 2, {10, 13}, 12},   // the same down a column
        {PixelFormat::L8, 2, 1, {0, 1}, 1},      // 0.5
        {PixelFormat::L8, 2, 1, {254, 255}, 255},
        {PixelFormat::L8, 2, 1, {10, 12}, 11},   // not halfway: exact
        {PixelFormat::L16, 2, 1, {1000, 1003}, 1002},
    };
    for (const Case& c : cases) {
        // The image is built with the sample type that matches the format: bytes for L8, 16-bit
        // words for L16.
        const Image in = c.format == PixelFormat::L8
                             ? image_of<uint8_t>(c.format, c.in_w, c.in_h,
                                                 std::vector<uint8_t>(c.samples.begin(), c.samples.end()))
                             : image_of<uint16_t>(c.format, c.in_w, c.in_h, c.samples);
        const Image out = resize_triangle(in, 1, 1);
        // The single output sample is read back as its own type and widened so that both formats
        // compare as uint16.
        const uint16_t got = c.format == PixelFormat::L8 ? sample_at<uint8_t>(out, 0) : sample_at<uint16_t>(out, 0);
        EXPECT_EQ(got, c.want) << c.samples[0] << " and " << c.samples[1] << " in " << c.in_w << "x" << c.in_h;
    }
}

// The input is 6 × 4 and the output 4 × 7. The width shrinks by 1.5 and the height enlarges by
// 4/7, so both paths run in one 16-bit colour resize.
TEST(ResizeTriangle, SixteenBitColourKeepsItsFormatAndPrecision) {
    const uint32_t in_w = 6, in_h = 4, out_w = 4, out_h = 7;
    std::vector<uint16_t> src(size_t(in_w) * in_h * 3);
    // The values spread over the whole 16-bit range, so samples that were narrowed to 8 bits would
    // fail.
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint16_t((i * 7919 + 1000) % 65536);
    const Image out = resize_triangle(image_of<uint16_t>(PixelFormat::Rgb16, in_w, in_h, src), out_w, out_h);
    ASSERT_EQ(out.format, PixelFormat::Rgb16);
    // The data is in bytes: three channels of two bytes per pixel.
    ASSERT_EQ(out.data.size(), size_t(out_w) * out_h * 3 * 2);
    for (uint32_t c = 0; c < 3; ++c) {
        std::vector<double> plane;
        // Channel c is pulled out of the interleaved RGB samples so the one-channel reference can
        // be reused.
        for (size_t i = c; i < src.size(); i += 3) plane.push_back(src[i]);
        const auto ref = reference_resize(plane, in_w, in_h, out_w, out_h);
        // Values here reach 65535, and the allowance beyond rounding is 0.05 rather than the 1e-3
        // used for 8-bit grey.
        for (size_t i = 0; i < ref.size(); ++i)
            EXPECT_LE(std::fabs(double(sample_at<uint16_t>(out, i * 3 + c)) - ref[i]), 0.5 + 0.05) << c << " " << i;
    }
}

// Every pixel is the same colour, and the weights of each row sum to 1. So any output size
// (enlarged, shrunk or 1 × 1) must repeat the colour exactly, alpha included.
TEST(ResizeTriangle, ConstantImagesStayConstantInEveryFormat) {
    std::vector<uint8_t> samples;
    for (int i = 0; i < 5 * 4; ++i) samples.insert(samples.end(), {10, 200, 30, 255});
    const Image rgba = image_of<uint8_t>(PixelFormat::Rgba8, 5, 4, samples);
    for (const auto& [w, h] : {std::pair{2u, 3u}, std::pair{11u, 9u}, std::pair{1u, 1u}}) {
        const Image out = resize_triangle(rgba, w, h);
        ASSERT_EQ(out.format, PixelFormat::Rgba8);
        // Each step of 4 bytes covers one RGBA8 pixel.
        for (size_t i = 0; i < out.data.size(); i += 4)
            EXPECT_EQ((std::vector<uint8_t>(out.data.begin() + i, out.data.begin() + i + 4)),
                      (std::vector<uint8_t>{10, 200, 30, 255}));
    }
}

// Both input pixels are identical, so every weighted mean equals that pixel. What changes is shown
// by the clamp: 3.0 becomes 1.0, −1.0 becomes 0.0, and 0.25 is kept.
TEST(ResizeTriangle, FloatSamplesKeepTheirFractionWithinZeroToOne) {
    const Image image = image_of<float>(PixelFormat::Rgb32F, 2, 1, {0.25f, 3.0f, -1.0f, 0.25f, 3.0f, -1.0f});
    const Image out = resize_triangle(image, 3, 2);
    ASSERT_EQ(out.format, PixelFormat::Rgb32F);
    for (size_t i = 0; i < size_t(3) * 2; ++i) {
        // The kept fraction may differ from 0.25 by a few units in the last place after weighting.
        EXPECT_FLOAT_EQ(sample_at<float>(out, i * 3), 0.25f);
        // Clamped values are compared exactly, because a clamp lands on the bound itself.
        EXPECT_EQ(sample_at<float>(out, i * 3 + 1), 1.0f);
        EXPECT_EQ(sample_at<float>(out, i * 3 + 2), 0.0f);
    }
}

} // namespace
} // namespace vorx
