// Word segmentation of decoded lines.
#include "pipeline/word_segmentation.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vorx {
namespace {

using Words = std::vector<std::vector<std::string>>;
using Columns = std::vector<std::vector<uint32_t>>;

// One table row: the text and its kept steps, then the expected words (each a list of characters),
// their columns and their classes, matched by index.
struct Case {
    const char* name;
    std::string text;
    std::vector<uint32_t> kept_steps;
    Words words;
    Columns columns;
    std::vector<WordClass> classes;
};

constexpr WordClass kCjk = WordClass::Cjk;
constexpr WordClass kOther = WordClass::Other;

// A step gap of 7 starts a new word where a gap of 5 does not; tab, no-break and ideographic
// spaces split like a space and leave no word behind; U+3400 is classed Other while U+4E00 and
// U+9FFF are Cjk.
TEST(SegmentWords, SplitsAtSpacesScriptChangesAndStepGaps) {
    const std::vector<Case> cases{
        {"space", "ab cd", {2, 4, 7, 9, 11}, {{"a", "b"}, {"c", "d"}}, {{2, 4}, {9, 11}}, {kOther, kOther}},
        {"cjk then latin", "\u4e2d\u6587ab", {3, 6, 8, 10},
         {{"\u4e2d", "\u6587"}, {"a", "b"}}, {{3, 6}, {8, 10}}, {kCjk, kOther}},
        {"gap of 7", "abc", {1, 3, 10}, {{"a", "b"}, {"c"}}, {{1, 3}, {10}}, {kOther, kOther}},
        {"gap of 5", "abc", {1, 3, 8}, {{"a", "b", "c"}}, {{1, 3, 8}}, {kOther}},
        {"digits and punctuation", "12,5", {0, 1, 2, 3}, {{"1", "2", ",", "5"}}, {{0, 1, 2, 3}}, {kOther}},
        {"leading, repeated and trailing space", " a  b ", {0, 1, 2, 3, 4, 5}, {{"a"}, {"b"}}, {{1}, {4}},
         {kOther, kOther}},
        {"tab, no-break space, ideographic space", "a\tb\u00a0c\u3000d", {0, 1, 2, 3, 4, 5, 6},
         {{"a"}, {"b"}, {"c"}, {"d"}}, {{0}, {2}, {4}, {6}}, {kOther, kOther, kOther, kOther}},
        {"block edges", "\u3400\u4e00\u9fff", {0, 1, 2}, {{"\u3400"}, {"\u4e00", "\u9fff"}}, {{0}, {1, 2}},
         {kOther, kCjk}},
        {"more characters than steps", "abcd", {0, 1}, {{"a", "b", "c", "d"}}, {{0, 1}}, {kOther}},
        {"empty text", "", {1, 2}, {}, {}, {}},
        {"no kept step", "ab", {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At least one entry, so the two cases without kept steps still pass a non-empty list,
        // which char_scores must return unchanged.
        const std::vector<float> confidences(std::max<size_t>(c.kept_steps.size(), 1), 0.5f);
        // With 40 steps, crop ratio 1 and batch ratio 2, column_count would be 40 × 1 / 2 = 20,
        // which these cases leave unchecked.
        const WordSegmentation s = segment_words(c.text, c.kept_steps, confidences, 40, 1.0f, 2.0f);
        EXPECT_EQ(s.words, c.words);
        EXPECT_EQ(s.word_columns, c.columns);
        EXPECT_EQ(s.word_classes, c.classes);
        EXPECT_EQ(s.char_scores, confidences);
    }
}

TEST(SegmentWords, ColumnCountIsTheStepsOverTheCropsOwnPixels) {
    // 80 steps × crop ratio 3 / (320 / 48) = 240 × 48 / 320 = 36 columns.
    EXPECT_FLOAT_EQ(segment_words("a", std::vector<uint32_t>{0}, std::vector<float>{1.0f}, 80, 3.0f, 320.0f / 48.0f)
                        .column_count,
                    36.0f);
    // Zero steps give a column count of 0.
    EXPECT_EQ(segment_words("a", std::vector<uint32_t>{0}, std::vector<float>{1.0f}, 0, 3.0f, 1.0f).column_count,
              0.0f);
    // A missing crop ratio also gives 0.
    EXPECT_EQ(
        segment_words("a", std::vector<uint32_t>{0}, std::vector<float>{1.0f}, 80, std::nullopt, 1.0f).column_count,
        0.0f);
}

// Even with no words, the confidence list passes through as given.
TEST(SegmentWords, NoKeptStepKeepsTheConfidenceList) {
    const WordSegmentation s = segment_words("", {}, std::vector<float>{0.0f}, 10, 1.0f, 1.0f);
    EXPECT_TRUE(s.words.empty());
    EXPECT_EQ(s.char_scores, (std::vector<float>{0.0f}));
}

} // namespace
} // namespace vorx
