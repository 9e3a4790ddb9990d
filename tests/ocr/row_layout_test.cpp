// Row layout: records grouped into rows by their vertical centres and merged left to right.
#include "ocr/row_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "layout_fixtures.hpp"

namespace vorx {
namespace {

using testing::output_of;
using testing::rect;
using testing::Region;

std::vector<std::string> texts_of(const std::vector<TextLine>& lines) {
    std::vector<std::string> texts;
    for (const TextLine& line : lines) texts.push_back(line.text);
    return texts;
}

TEST(LayoutLines, NoBoxesGiveNoRows) { EXPECT_TRUE(layout_lines(OcrOutput{}, OcrOptions{}).empty()); }

TEST(LayoutLines, OneBoxBecomesItsBoundingRectangle) {
    const Quad tilted{Point{10, 20}, Point{50, 15}, Point{52, 40}, Point{12, 45}};
    const auto lines = layout_lines(output_of({{tilted, "tilt", 0.75f}}), OcrOptions{});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "tilt");
    EXPECT_EQ(lines[0].score, 0.75f);
    EXPECT_EQ(lines[0].box_points, (Quad{Point{10, 15}, Point{52, 15}, Point{52, 45}, Point{10, 45}}));
    EXPECT_EQ(lines[0].frame, (Frame{42, 30, 15, 10}));

    const auto capped = layout_lines(output_of({{rect(0, 0, 5, 5), "x", 1.5f}}), OcrOptions{});
    EXPECT_EQ(capped[0].score, 1.0f);
}

TEST(LayoutLines, JoinsARowLeftToRightWhateverTheBoxOrder) {
    const auto lines = layout_lines(
        output_of({{rect(100, 10, 40, 20), "world", 0.8f}, {rect(10, 12, 50, 20), "hello", 0.95f}}), OcrOptions{});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "hello world");
    EXPECT_EQ(lines[0].score, 0.8f);
    EXPECT_EQ(lines[0].frame, (Frame{130, 22, 10, 10}));
}

TEST(LayoutLines, EmptyTextsKeepTheirSeparators) {
    const auto lines = layout_lines(
        output_of({{rect(0, 0, 10, 10), "a"}, {rect(20, 0, 10, 10), ""}, {rect(40, 0, 10, 10), "b"}}), OcrOptions{});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "a  b");
}

TEST(LayoutLines, RowThresholdIsTheFactorTimesTheMedianHeight) {
    // Heights 10: the threshold is 5. Centres 5 and 10 lie exactly 5 apart and share a row.
    struct Case {
        const char* name;
        float second_top;
        std::optional<float> factor;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"exactly the threshold joins", 5.0f, std::nullopt, {"a b"}},
        {"beyond the threshold splits", 5.5f, std::nullopt, {"a", "b"}},
        {"a larger factor joins", 9.0f, 1.0f, {"a b"}},
        {"factor 0 splits different centres", 0.5f, 0.0f, {"a", "b"}},
        {"factor 0 joins equal centres", 0.0f, 0.0f, {"a b"}},
    };
    for (const Case& c : cases) {
        OcrOptions options;
        options.line_y_threshold = c.factor;
        OcrOutput output = output_of({{rect(0, 0, 10, 10), "a"}, {rect(20, c.second_top, 10, 10), "b"}});
        output.line_y_threshold = 100.0f;  // the engine's value: the row layout ignores it
        EXPECT_EQ(texts_of(layout_lines(output, options)), c.texts) << c.name;
    }
}

TEST(LayoutLines, BoxesOfDifferentHeightsJoinByTheirCentres) {
    // Where the heights differ, tops and centres disagree about which boxes share a row.
    struct Case {
        const char* name;
        std::vector<Region> regions;
        std::optional<float> factor;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        // Median height 10, threshold 5: all three centres lie at 20, though the tops are 15 apart.
        {"a tall box joins the short boxes around its centre",
         {{rect(0, 0, 10, 40), "A"}, {rect(20, 15, 10, 10), "B"}, {rect(40, 15, 10, 10), "C"}},
         std::nullopt,
         {"A B C"}},
        // Equal tops, but B's centre (20) lies 15 below A's and C's (5).
        {"equal tops with distant centres split",
         {{rect(0, 0, 10, 10), "A"}, {rect(20, 0, 10, 40), "B"}, {rect(40, 0, 10, 10), "C"}},
         std::nullopt,
         {"A", "B", "C"}},
        // Factor 0: only equal centres join; both centres are 15, the tops 0 and 10.
        {"equal centres join at factor 0",
         {{rect(0, 0, 10, 30), "A"}, {rect(20, 10, 10, 10), "B"}},
         0.0f,
         {"A B"}},
    };
    for (const Case& c : cases) {
        OcrOptions options;
        options.line_y_threshold = c.factor;
        EXPECT_EQ(texts_of(layout_lines(output_of(c.regions), options)), c.texts) << c.name;
    }
}

TEST(LayoutLines, OnlyTheLastRowOpenedIsConsidered) {
    // The tall box A opens a row with centre 50; B (centre 15) opens the next; C's centre
    // equals A's, yet C comes after B in top order and so opens a row of its own.
    const auto lines = layout_lines(output_of({{rect(0, 45, 10, 10), "C"},
                                               {rect(0, 0, 10, 100), "A"},
                                               {rect(20, 10, 10, 10), "B"}}),
                                    OcrOptions{});
    EXPECT_EQ(texts_of(lines), (std::vector<std::string>{"A", "B", "C"}));
}

TEST(LayoutLines, TheRowMeanMovesAsMembersJoin) {
    // Threshold 5: b (centre 9) joins a (centre 5); the mean is then 7, so c (centre 12) joins.
    const auto lines = layout_lines(output_of({{rect(0, 0, 10, 10), "a"},
                                               {rect(20, 4, 10, 10), "b"},
                                               {rect(40, 7, 10, 10), "c"}}),
                                    OcrOptions{});
    EXPECT_EQ(texts_of(lines), (std::vector<std::string>{"a b c"}));
}

TEST(LayoutLines, ScoresSkipNaNAndStayAtMostOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto mixed = layout_lines(output_of({{rect(0, 0, 10, 10), "a", 0.8f},
                                               {rect(20, 0, 10, 10), "b", nan},
                                               {rect(40, 0, 10, 10), "c", 0.9f}}),
                                    OcrOptions{});
    EXPECT_EQ(mixed[0].score, 0.8f);
    const auto all_nan =
        layout_lines(output_of({{rect(0, 0, 10, 10), "a", nan}, {rect(20, 0, 10, 10), "b", nan}}), OcrOptions{});
    EXPECT_EQ(all_nan[0].score, 1.0f);
}

TEST(LayoutLines, TheShortestListDecides) {
    OcrOutput output = output_of({{rect(0, 0, 10, 10), "a"}, {rect(0, 50, 10, 10), "b"}, {rect(0, 100, 10, 10), "c"}});
    output.texts.pop_back();
    EXPECT_EQ(texts_of(layout_lines(output, OcrOptions{})), (std::vector<std::string>{"a", "b"}));
    output.scores.resize(1);
    EXPECT_EQ(texts_of(layout_lines(output, OcrOptions{})), (std::vector<std::string>{"a"}));
}

TEST(LayoutLines, EqualLeftsKeepTheirRowOrder) {
    const auto lines = layout_lines(output_of({{rect(5, 0, 10, 10), "first"}, {rect(5, 1, 10, 10), "second"}}),
                                    OcrOptions{});
    EXPECT_EQ(texts_of(lines), (std::vector<std::string>{"first second"}));
}

TEST(MedianHeight, TakesTheUpperMiddleValue) {
    EXPECT_EQ(median_height({7.0f}), 7.0f);
    EXPECT_EQ(median_height({30.0f, 10.0f, 20.0f}), 20.0f);
    EXPECT_EQ(median_height({40.0f, 10.0f, 30.0f, 20.0f}), 30.0f);
}

TEST(SortF32Ascending, PutsNaNLastAndKeepsEveryValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> values{3.0f, nan, -1.0f, 2.0f, nan, 0.0f};
    sort_f32_ascending(values);
    EXPECT_EQ((std::vector<float>(values.begin(), values.begin() + 4)), (std::vector<float>{-1.0f, 0.0f, 2.0f, 3.0f}));
    EXPECT_TRUE(std::isnan(values[4]) && std::isnan(values[5]));
}

} // namespace
} // namespace vorx
