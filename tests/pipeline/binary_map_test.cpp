// Thresholding (strictly above) and the dilation's direction and edges.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "builders.hpp"
#include "pipeline/binary_map.hpp"

namespace vorx {
namespace {

using testing::bitmap_from_rows;

// 0.3 itself maps to 0, and the next float above it maps to 255. NaN maps to 0, as a greater-than
// comparison with NaN is false, and negative values map to 0.
TEST(ThresholdMap, OnlyValuesStrictlyAboveTheThresholdAreSet) {
    const float t = 0.3f;
    // `nextafter(t, 1.0f)` is the smallest float above `t`, which pins the boundary to a single
    // float step.
    const std::vector<float> probabilities{0.0f, t, std::nextafter(t, 1.0f), 1.0f,
                                           std::numeric_limits<float>::quiet_NaN(), -1.0f};
    EXPECT_EQ(threshold_map(probabilities, t), (std::vector<uint8_t>{0, 0, 255, 255, 0, 0}));
}

struct DilationCase {
    const char* name;
    std::vector<std::string> in, out;
};

// Each set pixel also sets its left, upper and upper-left neighbours, and neighbours off the map
// are dropped. For example, (3, 2) sets (2, 1), (3, 1) and (2, 2).
TEST(DilateMap, SetsTheLeftUpperAndUpperLeftNeighbours) {
    const DilationCase cases[] = {
        {"interior pixel",
         {"......", "......", "...#..", "......", "......"},
         {"......", "..##..", "..##..", "......", "......"}},
        {"top-left corner stays single", {"#..", "...", "..."}, {"#..", "...", "..."}},
        {"bottom-right corner", {"....", "....", "...#"}, {"....", "..##", "..##"}},
        {"top row spreads left only", {"..#", "...", "..."}, {".##", "...", "..."}},
        {"left column spreads up only", {"...", "...", "#.."}, {"...", "#..", "#.."}},
        {"corner-touching pixels merge", {"....", ".#..", "..#.", "...."}, {"##..", "###.", ".##.", "...."}},
    };
    for (const auto& c : cases) {
        // Width comes from the first row and height from the row count, so every row must have the
        // same length.
        const auto width = int32_t(c.in[0].size());
        const auto height = int32_t(c.in.size());
        EXPECT_EQ(dilate_map(bitmap_from_rows(c.in), width, height), bitmap_from_rows(c.out)) << c.name;
    }
}

} // namespace
} // namespace vorx
