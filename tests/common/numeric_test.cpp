// Saturating float-to-integer conversion, rounding half away from zero, network sizes.
#include "common/numeric.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace vorx {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Conversion truncates toward zero and maps NaN to 0. Anything beyond the int32 range clamps to
// the nearest limit, so 2^31 itself becomes INT32_MAX.
TEST(Numeric, ToI32TruncatesAndSaturates) {
    struct Case {
        float in;
        int32_t out;
    };
    const Case cases[] = {
        {0.0f, 0},          {2.9f, 2},          {-2.9f, -2},        {-0.5f, 0},
        {kNaN, 0},          {kInf, INT32_MAX},  {-kInf, INT32_MIN}, {3e9f, INT32_MAX},
        {-3e9f, INT32_MIN}, {2147483520.0f, 2147483520},            // largest float below 2^31
        {2147483648.0f, INT32_MAX},             {-2147483648.0f, INT32_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(to_i32(c.in), c.out) << c.in;
    // The double overloads clamp the same way, even for values whose integer part is in range.
    EXPECT_EQ(to_i32(2147483647.9), INT32_MAX);
    EXPECT_EQ(to_i32(-2147483648.9), INT32_MIN);
}

// Negative values and NaN become 0, and values above the type's maximum become that maximum.
// Fractions are truncated, so 7.99 becomes 7.
TEST(Numeric, UnsignedConversionsSaturateAtZero) {
    EXPECT_EQ(to_u32(-1.0f), 0u);
    EXPECT_EQ(to_u32(kNaN), 0u);
    EXPECT_EQ(to_u32(5e9f), UINT32_MAX);
    EXPECT_EQ(to_u32(7.99f), 7u);
    EXPECT_EQ(to_u64(-kInf), 0u);
    EXPECT_EQ(to_u64(1e20), UINT64_MAX);
    EXPECT_EQ(to_u64(123456789012.7), 123456789012u);
}

TEST(Numeric, RoundHalfAwayFromZero) {
    struct Case {
        float in;
        float out;
    };
    // 1.49999988f lies just below 1.5 and rounds down, and -0.4 rounds to a zero that keeps its
    // minus sign.
    const Case cases[] = {{2.5f, 3.0f}, {-2.5f, -3.0f}, {0.5f, 1.0f}, {1.5f, 2.0f}, {1.49999988f, 1.0f}, {-0.4f, -0.0f}};
    for (const Case& c : cases) EXPECT_EQ(round_half_away(c.in), c.out) << c.in;
    EXPECT_TRUE(std::isnan(round_half_away(kNaN)));
}

// The side is truncated, divided by 32, rounded half away from zero and multiplied back. For
// example, 112 / 32 = 3.5 rounds to 4, giving 128, and 15 / 32 is about 0.47, which rounds to 0.
TEST(Numeric, NetworkSizeIsAMultipleOf32) {
    struct Case {
        float side;
        int32_t size;
    };
    const Case cases[] = {
        {736.0f, 736}, {100.0f, 96},  // 3.125 rounds to 3
        {112.0f, 128},                // 3.5 rounds away from zero
        {111.9f, 96},                 // truncated to 111 first: 3.47
        {15.0f, 0},    {16.0f, 32},   {-16.0f, -32}, {kNaN, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(network_size(c.side), c.size) << c.side;
}

} // namespace
} // namespace vorx
