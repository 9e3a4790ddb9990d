// DB post-processing on hand-made probability maps: the full road of one block, empty and
// malformed maps, the candidate limit, the box threshold, the size test and the corner order.
#include <gtest/gtest.h>

#include <cstdlib>

#include "builders.hpp"
#include "pipeline/db_postprocess.hpp"

namespace vorx {
namespace {

using testing::fill_rect;

DetectionSettings default_settings() {
    DetectionSettings s;
    s.limit_type = "min";
    s.limit_side_len = 736;
    s.threshold = 0.3f;
    s.box_threshold = 0.5f;
    s.max_candidates = 1000;
    s.unclip_ratio = 2.0f;
    s.use_dilation = true;
    return s;
}

NdArray map_of(std::vector<float> values, size_t height, size_t width) {
    return NdArray::from_shape_vec({1, 1, height, width}, std::move(values)).value();
}

TEST(BoxesFromBitmap, ABlockBecomesItsUnclippedBoxOnThePage) {
    // Block 12 x 6 at (8, 10); dilation grows it to (7, 9) .. (19, 15): a 12 x 6 rectangle
    // with score 55 x 0.9 / 72; the unclip adds d = 2 x 72 / 36 = 4 on every side; the page is
    // twice the map's size.
    std::vector<float> values(32 * 32, 0.0f);
    fill_rect(values, 32, 8, 10, 20, 16, 0.9f);
    auto boxes = boxes_from_bitmap(map_of(values, 32, 32), default_settings(), 64, 64);
    ASSERT_TRUE(boxes) << boxes.error().to_string();
    ASSERT_EQ(boxes->size(), 1u);
    EXPECT_EQ((*boxes)[0], (Box{Point{6, 10}, Point{46, 10}, Point{46, 38}, Point{6, 38}}));
}

TEST(BoxesFromBitmap, BoxesAreClippedToThePage) {
    std::vector<float> values(16 * 32, 0.0f);
    fill_rect(values, 32, 0, 0, 20, 8, 1.0f);
    auto boxes = boxes_from_bitmap(map_of(values, 16, 32), default_settings(), 32, 16);
    ASSERT_TRUE(boxes);
    ASSERT_EQ(boxes->size(), 1u);
    for (const Point& p : (*boxes)[0]) {
        EXPECT_GE(p.x, 0.0f);
        EXPECT_LE(p.x, 31.0f);
        EXPECT_GE(p.y, 0.0f);
        EXPECT_LE(p.y, 15.0f);
    }
    EXPECT_EQ((*boxes)[0][0], (Point{0, 0}));
}

TEST(BoxesFromBitmap, ATiltedSquareStartsAtItsTopCornerOnAnUnevenlyScaledPage) {
    // A diamond of radius 3 around map pixel (20, 12). Dilated, its rectangle is 5 x 5 at 45
    // degrees around (19.5, 11.5); unclipped, it becomes (26.5, 11.5), (19.5, 18.5), (12, 11.5),
    // (19.5, 4), whose least rectangle is 10 x 10 around (19.375, 11.375) at 135 degrees, its
    // corners 5 x sqrt(2) from the centre along the axes. The top and bottom corners share x:
    // ordering the rectangle's corners once starts the box at the left corner, ordering them
    // again after the scaling starts it at the top one.
    std::vector<float> values(32 * 32, 0.0f);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            if (std::abs(x - 20) + std::abs(y - 12) <= 3) values[size_t(y) * 32 + size_t(x)] = 1.0f;
    // The page is twice the map's width and one and a half times its height.
    auto boxes = boxes_from_bitmap(map_of(values, 32, 32), default_settings(), 64, 48);
    ASSERT_TRUE(boxes) << boxes.error().to_string();
    ASSERT_EQ(boxes->size(), 1u);
    const float r = 7.0710678f;
    const Box expected{Point{2 * 19.375f, 1.5f * (11.375f - r)}, Point{2 * (19.375f + r), 1.5f * 11.375f},
                       Point{2 * 19.375f, 1.5f * (11.375f + r)}, Point{2 * (19.375f - r), 1.5f * 11.375f}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR((*boxes)[0][i].x, expected[i].x, 1e-3) << "corner " << i;
        EXPECT_NEAR((*boxes)[0][i].y, expected[i].y, 1e-3) << "corner " << i;
    }
}

TEST(BoxesFromBitmap, MapsWithoutTextGiveNoBoxes) {
    for (const float v : {0.0f, 0.3f, 0.29f}) {
        auto boxes = boxes_from_bitmap(map_of(std::vector<float>(16 * 16, v), 16, 16), default_settings(), 16, 16);
        ASSERT_TRUE(boxes);
        EXPECT_TRUE(boxes->empty()) << v;
    }
}

TEST(BoxesFromBitmap, EmptyAndMalformedMaps) {
    struct Case {
        std::vector<size_t> shape;
        bool invalid;
    };
    const Case cases[] = {
        {{1, 16, 16}, true},      {{1, 1, 1, 16, 16}, true}, {{16, 16}, true},
        {{1, 1, 0, 16}, false},   {{1, 1, 16, 0}, false},
        {{0, 1, 16, 16}, false},  // no image to read: no boxes rather than a read past the end
        {{1, 0, 16, 16}, false},
    };
    for (const auto& c : cases) {
        size_t count = 1;
        for (size_t d : c.shape) count *= d;
        auto map = NdArray::from_shape_vec(c.shape, std::vector<float>(count, 1.0f)).value();
        auto boxes = boxes_from_bitmap(map, default_settings(), 64, 64);
        if (c.invalid) {
            ASSERT_FALSE(boxes);
            EXPECT_EQ(boxes.error(), OcrError::invalid_input_shape());
        } else {
            ASSERT_TRUE(boxes);
            EXPECT_TRUE(boxes->empty());
        }
    }
}

// Staircase triangles: row r of a triangle is `base - r` pixels wide. Their boundary
// shoelace areas grow with their size (a rectangle's raster-order area is 0).
void staircase(std::vector<float>& values, int32_t width, int32_t x0, int32_t y0, int32_t rows, int32_t base,
               float probability = 1.0f) {
    for (int32_t r = 0; r < rows; ++r) fill_rect(values, width, x0, y0 + r, x0 + base - r, y0 + r + 1, probability);
}

// Three triangles on a 64 x 64 map. Labels in raster order: small (area 14), medium (22.5),
// large (45.5), the last of probability `large_probability`; the largest is examined first.
std::vector<float> three_staircases(float large_probability) {
    std::vector<float> values(64 * 64, 0.0f);
    staircase(values, 64, 2, 2, 8, 14);                       // small
    staircase(values, 64, 30, 2, 10, 18);                     // medium
    staircase(values, 64, 2, 30, 14, 30, large_probability);  // large
    return values;
}

TEST(BoxesFromBitmap, OnlyTheLargestCandidatesAreExamined) {
    const std::vector<float> values = three_staircases(1.0f);
    DetectionSettings s = default_settings();
    s.use_dilation = false;
    s.box_threshold = 0.2f;
    struct Case {
        int32_t max_candidates;
        size_t boxes;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{-1, 3}, Case{1000, 3}}) {
        s.max_candidates = c.max_candidates;
        auto boxes = boxes_from_bitmap(map_of(values, 64, 64), s, 64, 64);
        ASSERT_TRUE(boxes);
        ASSERT_EQ(boxes->size(), c.boxes) << c.max_candidates;
        if (c.boxes == 1) {
            EXPECT_GT((*boxes)[0][3].y, 30.0f) << "the large triangle comes first";
        }
        if (c.boxes == 2) {
            EXPECT_GT((*boxes)[1][0].x, 20.0f) << "then the medium one";
        }
    }
}

TEST(BoxesFromBitmap, ACandidateDroppedByItsScoreStillCountsTowardsTheLimit) {
    // The same three triangles, but the large one is faint: foreground (0.4 > 0.3), yet its
    // score, a mean of 0.4 and 0, stays below the box threshold of 0.45. The solid triangles
    // fill well over half of their rectangles and are kept.
    const std::vector<float> values = three_staircases(0.4f);  // the large one is examined first and dropped
    DetectionSettings s = default_settings();
    s.use_dilation = false;
    s.box_threshold = 0.45f;
    struct Case {
        int32_t max_candidates;
        size_t boxes;
    };
    for (const Case c : {Case{1, 0}, Case{2, 1}, Case{3, 2}, Case{-1, 2}}) {
        s.max_candidates = c.max_candidates;
        auto boxes = boxes_from_bitmap(map_of(values, 64, 64), s, 64, 64);
        ASSERT_TRUE(boxes);
        ASSERT_EQ(boxes->size(), c.boxes) << c.max_candidates;
        if (c.boxes == 1) {
            EXPECT_GT((*boxes)[0][0].x, 20.0f) << "the medium triangle is the one kept";
        }
    }
}

TEST(BoxesFromBitmap, ABoxScoringExactlyTheThresholdIsKept) {
    DetectionSettings s = default_settings();
    s.use_dilation = false;  // the block's rectangle covers exactly its own pixels
    for (const auto& [probability, kept] : {std::pair{0.5f, true}, std::pair{0.375f, false}}) {
        std::vector<float> values(32 * 32, 0.0f);
        fill_rect(values, 32, 8, 10, 20, 16, probability);
        auto boxes = boxes_from_bitmap(map_of(values, 32, 32), s, 32, 32);
        ASSERT_TRUE(boxes);
        EXPECT_EQ(boxes->size(), kept ? 1u : 0u) << probability;
    }
}

TEST(BoxesFromBitmap, ThinComponentsAreSkipped) {
    DetectionSettings s = default_settings();
    s.use_dilation = false;
    std::vector<float> values(32 * 32, 0.0f);
    fill_rect(values, 32, 2, 2, 30, 4, 1.0f);   // 28 x 2: rectangle height 1
    fill_rect(values, 32, 2, 10, 4, 30, 1.0f);  // 2 x 20: rectangle width 1
    auto boxes = boxes_from_bitmap(map_of(values, 32, 32), s, 32, 32);
    ASSERT_TRUE(boxes);
    EXPECT_TRUE(boxes->empty());
}

} // namespace
} // namespace vorx
