// Word and character boxes placed along line boxes.
#include "pipeline/word_boxes.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pipeline/word_segmentation.hpp"

namespace vorx {
namespace {

Box rect_box(float x0, float y0, float x1, float y1) { return {Point{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// The recognition output of one line, segmented as recognition would (crop ratio = batch
// ratio, so column_count = steps).
RecognitionOutput one_line(const std::string& text, std::vector<uint32_t> kept, std::vector<float> confidences,
                           size_t steps = 20) {
    RecognitionOutput r;
    r.texts = {text};
    r.scores = {0.9f};
    r.word_segmentation = {segment_words(text, kept, confidences, steps, 1.0f, 1.0f)};
    return r;
}

void expect_quad(const Quad& actual, const Quad& expected) {
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-4) << "corner " << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-4) << "corner " << i;
    }
}

TEST(CharBoxesFromColumns, CentresOnCellsAndClipsAtTheLineEdges) {
    const LineBounds bounds{10.0f, 0.0f, 110.0f, 20.0f};
    const std::vector<uint32_t> columns{0, 5, 9, 12};
    const auto rects = char_boxes_from_columns(columns, bounds, 30.0f, 10.0f);
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_EQ(rects[0], (CharRect{10.0f, 0.0f, 30.0f, 20.0f}));    // centre 5: cut at min_x
    EXPECT_EQ(rects[1], (CharRect{50.0f, 0.0f, 80.0f, 20.0f}));    // centre 55
    EXPECT_EQ(rects[2], (CharRect{90.0f, 0.0f, 110.0f, 20.0f}));   // centre 95: cut at max_x
    EXPECT_EQ(rects[3], (CharRect{120.0f, 0.0f, 110.0f, 20.0f}));  // past the line: x0 right of x1
    EXPECT_TRUE(char_boxes_from_columns({}, bounds, 30.0f, 10.0f).empty());
}

TEST(BuildWordBoxes, WordModeJoinsCharacterRectangles) {
    // 20 steps over a 100-wide line: cells of 5; both words step 2 apart, so characters are 10 wide.
    const auto r = one_line("ab cd", {2, 4, 7, 9, 11}, {0.9f, 0.8f, 0.7f, 0.6f, 0.5f});
    const auto boxes = build_word_boxes(std::vector<Box>{rect_box(0, 0, 100, 20)}, r);
    ASSERT_EQ(boxes.size(), 1u);
    ASSERT_EQ(boxes[0].size(), 2u);
    EXPECT_EQ(boxes[0][0].text, "ab");
    EXPECT_EQ(boxes[0][1].text, "cd");
    expect_quad(boxes[0][0].points, rect_box(7.5f, 0, 27.5f, 20));
    expect_quad(boxes[0][1].points, rect_box(42.5f, 0, 62.5f, 20));
}

TEST(BuildWordBoxes, WordScoreIsTheMeanOfItsOwnCharacters) {
    const auto r = one_line("ab cd", {2, 4, 7, 9, 11}, {0.9f, 0.8f, 0.7f, 0.6f, 0.5f});
    const auto boxes = build_word_boxes(std::vector<Box>{rect_box(0, 0, 100, 20)}, r);
    ASSERT_EQ(boxes[0].size(), 2u);
    EXPECT_FLOAT_EQ(boxes[0][0].score, (0.9f + 0.8f) / 2.0f);
    EXPECT_FLOAT_EQ(boxes[0][1].score, (0.6f + 0.5f) / 2.0f);  // the space's 0.7 belongs to no word
}

TEST(BuildWordBoxes, OneCjkWordPutsEveryCharacterInItsOwnBox) {
    // "ab \u4e2d": characters at steps 1, 3 and 7; the space (step 5) gets no box.
    const auto r = one_line("ab \u4e2d", {1, 3, 5, 7}, {0.9f, 0.8f, 0.7f, 0.6f});
    const auto boxes = build_word_boxes(std::vector<Box>{rect_box(0, 0, 100, 20)}, r);
    ASSERT_EQ(boxes[0].size(), 3u);
    EXPECT_EQ(boxes[0][0].text, "a");
    EXPECT_EQ(boxes[0][1].text, "b");
    EXPECT_EQ(boxes[0][2].text, "\u4e2d");
    // Each character takes the confidence of its own position: after the space, position 3.
    EXPECT_EQ(boxes[0][0].score, 0.9f);
    EXPECT_EQ(boxes[0][1].score, 0.8f);
    EXPECT_EQ(boxes[0][2].score, 0.6f);
    // Cells of 5, char_width 10 (one word of step spacing 2, one of a single column).
    expect_quad(boxes[0][0].points, rect_box(2.5f, 0, 12.5f, 20));
    expect_quad(boxes[0][2].points, rect_box(32.5f, 0, 42.5f, 20));
}

TEST(BuildWordBoxes, SingleCharacterWordsShareTheLineWidthPerCharacter) {
    // Five characters, spaces included, over 100: char_width 20, no width estimate.
    const auto r = one_line("a b c", {0, 3, 6, 9, 12}, {0.9f, 0.9f, 0.9f, 0.9f, 0.9f});
    const auto boxes = build_word_boxes(std::vector<Box>{rect_box(0, 0, 100, 20)}, r);
    ASSERT_EQ(boxes[0].size(), 3u);
    expect_quad(boxes[0][0].points, rect_box(0.0f, 0, 12.5f, 20));    // centre 2.5, cut at the left edge
    expect_quad(boxes[0][1].points, rect_box(22.5f, 0, 42.5f, 20));   // column 6: centre 32.5
}

TEST(BuildWordBoxes, WordsWithoutColumnsAreDropped) {
    // Five characters, three kept steps: "cd" has no column. Estimates 10 and cell width 5.
    const auto r = one_line("ab cd", {2, 4, 7}, {0.9f, 0.8f, 0.7f});
    const auto boxes = build_word_boxes(std::vector<Box>{rect_box(0, 0, 100, 20)}, r);
    ASSERT_EQ(boxes[0].size(), 1u);
    EXPECT_EQ(boxes[0][0].text, "ab");
    expect_quad(boxes[0][0].points, rect_box(8.75f, 0, 26.25f, 20));  // char_width 7.5
}

TEST(BuildWordBoxes, FewerConfidencesThanWordsCutTheList) {
    // Three words, two confidence entries: the third word is left out, and the second, whose
    // characters stand at positions 3 and 4, has no confidence of its own.
    const auto r = one_line("ab cd ef", {1, 3, 6, 8, 11, 13, 16, 18}, {0.9f, 0.8f});
    const auto boxes = build_word_boxes(std::vector<Box>{rect_box(0, 0, 100, 20)}, r);
    ASSERT_EQ(boxes[0].size(), 2u);
    EXPECT_EQ(boxes[0][0].text, "ab");
    EXPECT_EQ(boxes[0][1].text, "cd");
    EXPECT_FLOAT_EQ(boxes[0][0].score, 0.85f);
    EXPECT_EQ(boxes[0][1].score, 0.0f);
}

TEST(BuildWordBoxes, SlantedLineBoxCarriesTheWordsAlongItsEdges) {
    const Box slanted{Point{0, 0}, {100, 10}, {100, 30}, {0, 20}};
    // One word at columns 4, 6, 8 in cells of 5: char_width 10, the word spans x 17.5 .. 47.5.
    const auto r = one_line("abc", {4, 6, 8}, {0.9f, 0.9f, 0.9f});
    const auto boxes = build_word_boxes(std::vector<Box>{slanted}, r);
    ASSERT_EQ(boxes[0].size(), 1u);
    expect_quad(boxes[0][0].points, Quad{Point{17.5f, 1.75f}, {47.5f, 4.75f}, {47.5f, 24.75f}, {17.5f, 21.75f}});
}

TEST(BuildWordBoxes, SkippedLinesKeepTheirPlaces) {
    RecognitionOutput r = one_line("ab", {2, 4}, {0.9f, 0.9f});
    r.texts.push_back("");  // line 1: empty text
    r.word_segmentation.push_back(segment_words("", {}, std::vector<float>{0.0f}, 20, 1.0f, 1.0f));
    r.texts.push_back("cd");  // line 2: no segmentation
    r.word_segmentation.push_back(std::nullopt);
    r.texts.push_back("ef");  // line 3: column count 0
    r.word_segmentation.push_back(segment_words("ef", std::vector<uint32_t>{1, 2}, std::vector<float>{0.9f, 0.9f}, 0,
                                                1.0f, 1.0f));
    r.texts.push_back("gh");  // line 4: no box for it
    r.word_segmentation.push_back(r.word_segmentation[0]);
    const std::vector<Box> boxes(4, rect_box(0, 0, 100, 20));

    const auto out = build_word_boxes(boxes, r);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].size(), 1u);
    EXPECT_TRUE(out[1].empty());
    EXPECT_TRUE(out[2].empty());
    EXPECT_TRUE(out[3].empty());
}

TEST(BuildWordBoxes, ZeroWidthAndZeroHeightLines) {
    const auto r = one_line("ab", {2, 4}, {0.9f, 0.9f});
    const auto thin = build_word_boxes(std::vector<Box>{rect_box(50, 0, 50, 20)}, r);
    ASSERT_EQ(thin[0].size(), 1u);
    expect_quad(thin[0][0].points, rect_box(50, 0, 50, 20));
    const auto flat = build_word_boxes(std::vector<Box>{rect_box(0, 7, 100, 7)}, r);
    ASSERT_EQ(flat[0].size(), 1u);
    for (const Point& p : flat[0][0].points) EXPECT_EQ(p.y, 7.0f);
}

} // namespace
} // namespace vorx
