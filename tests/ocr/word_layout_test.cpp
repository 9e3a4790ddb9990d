// Word layout: word boxes grouped into rows, and the first word of a recognised line joined to
// the piece just left of it when the gap is small.
#include "ocr/word_layout.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "layout_fixtures.hpp"

namespace vorx {
namespace {

using testing::rect;

using Line = std::vector<WordBox>;

WordBox word(std::string text, Quad box, float score = 0.9f) { return {std::move(text), score, box}; }

OcrOutput output_of(std::vector<Line> lines) {
    OcrOutput output;
    output.word_boxes = std::move(lines);
    return output;
}

std::vector<std::string> texts_of(const std::vector<TextLine>& lines) {
    std::vector<std::string> texts;
    for (const TextLine& line : lines) texts.push_back(line.text);
    return texts;
}

OcrOptions with_word_factor(std::optional<float> factor) {
    OcrOptions options;
    options.word_x_threshold = factor;
    return options;
}

TEST(FlattenLineWords, MarksEveryWordButTheFirstOfItsLine) {
    const auto pieces = flatten_line_words({{word("a", rect(0, 0, 1, 1)), word("b", rect(2, 0, 1, 1))},
                                            {},
                                            {word("c", rect(4, 0, 1, 1))}});
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_FALSE(pieces[0].starts_word);
    EXPECT_TRUE(pieces[1].starts_word);
    EXPECT_FALSE(pieces[2].starts_word);
    EXPECT_EQ(pieces[2].line.frame, (Frame{1, 1, 0, 4}));
}

TEST(LayoutWords, NoWordsGiveNoRecords) {
    EXPECT_TRUE(layout_words(output_of({}), OcrOptions{}).empty());
    EXPECT_TRUE(layout_words(output_of({{}, {}}), OcrOptions{}).empty());
}

TEST(LayoutWords, JoinsTheFirstWordOfALineToThePieceLeftOfIt) {
    // "foo" is 30 wide, "bar" 30 wide with 3 characters: its average width is 10, so with the
    // default factor 0.4 a gap of up to 4 joins.
    struct Case {
        const char* name;
        float bar_left;
        std::optional<float> factor;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"small gap joins", 31.0f, std::nullopt, {"foobar"}},
        {"gap equal to the threshold joins", 34.0f, std::nullopt, {"foobar"}},
        {"larger gap splits", 35.0f, std::nullopt, {"foo", "bar"}},
        {"overlap joins", 20.0f, std::nullopt, {"foobar"}},
        {"factor 0 joins touching pieces", 30.0f, 0.0f, {"foobar"}},
        {"factor 0 splits a gap", 31.0f, 0.0f, {"foo", "bar"}},
        {"a larger factor joins", 45.0f, 1.5f, {"foobar"}},
    };
    for (const Case& c : cases) {
        OcrOutput output = output_of({{word("foo", rect(0, 0, 30, 10))}, {word("bar", rect(c.bar_left, 0, 30, 10))}});
        output.word_x_threshold = 100.0f;  // the engine's value: the word layout ignores it
        EXPECT_EQ(texts_of(layout_words(output, with_word_factor(c.factor))), c.texts) << c.name;
    }
}

TEST(LayoutWords, TheJoiningPiecesOwnCharacterWidthSetsTheGap) {
    // A gap of 6 between a 2-character piece 40 wide (average 20, threshold 8) and one 10 wide
    // (average 5, threshold 2): only the right-hand piece's width counts.
    struct Case {
        const char* name;
        Quad left;
        Quad right;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"narrow characters after wide ones split", rect(0, 0, 40, 10), rect(46, 0, 10, 10), {"ab", "cd"}},
        {"wide characters after narrow ones join", rect(0, 0, 10, 10), rect(16, 0, 40, 10), {"abcd"}},
    };
    for (const Case& c : cases) {
        const auto words = layout_words(output_of({{word("ab", c.left)}, {word("cd", c.right)}}), OcrOptions{});
        EXPECT_EQ(texts_of(words), c.texts) << c.name;
    }
}

TEST(LayoutWords, LaterWordsOfALineNeverJoin) {
    // However close, "cd" is the second word of its line; CJK lines have one box a character.
    const auto words = layout_words(output_of({{word("ab", rect(0, 0, 20, 10)), word("cd", rect(19, 0, 20, 10))}}),
                                    OcrOptions{});
    EXPECT_EQ(texts_of(words), (std::vector<std::string>{"ab", "cd"}));

    const auto cjk = layout_words(output_of({{word("识", rect(0, 0, 10, 10)), word("别", rect(10, 0, 10, 10)),
                                              word("中", rect(20, 0, 10, 10))}}),
                                  OcrOptions{});
    EXPECT_EQ(texts_of(cjk), (std::vector<std::string>{"识", "别", "中"}));
}

TEST(LayoutWords, CountsCharactersNotBytesForTheAverageWidth) {
    // "日本" is 2 characters (6 bytes) over 20: average width 10, threshold 4, gap 4 joins.
    const auto words = layout_words(
        output_of({{word("ab", rect(0, 0, 20, 10))}, {word("日本", rect(24, 0, 20, 10))}}), OcrOptions{});
    EXPECT_EQ(texts_of(words), (std::vector<std::string>{"ab日本"}));
}

TEST(LayoutWords, MergesAGroupIntoItsBoundingRectangle) {
    const Quad tilted{Point{10, 20}, Point{50, 15}, Point{52, 40}, Point{12, 45}};
    const auto single = layout_words(output_of({{word("w", tilted, 1.5f)}}), OcrOptions{});
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].box_points, (Quad{Point{10, 15}, Point{52, 15}, Point{52, 45}, Point{10, 45}}));
    EXPECT_EQ(single[0].score, 1.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto joined = layout_words(
        output_of({{word("foo", rect(0, 0, 30, 10), nan)}, {word("bar", rect(31, 2, 30, 10), nan)}}), OcrOptions{});
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].frame, (Frame{61, 12, 0, 0}));
    EXPECT_EQ(joined[0].score, 1.0f);
}

TEST(LayoutWords, WritesRowsTopToBottomAndGroupsLeftToRight) {
    const auto words = layout_words(output_of({{word("low", rect(0, 100, 30, 10))},
                                               {word("right", rect(200, 0, 50, 10))},
                                               {word("left", rect(0, 0, 40, 10)), word("mid", rect(100, 0, 30, 10))}}),
                                    OcrOptions{});
    EXPECT_EQ(texts_of(words), (std::vector<std::string>{"left", "mid", "right", "low"}));

    OcrOptions tall_rows;
    tall_rows.line_y_threshold = 20.0f;  // 20 median heights: everything is one row
    EXPECT_EQ(texts_of(layout_words(output_of({{word("low", rect(0, 100, 30, 10))},
                                               {word("high", rect(100, 0, 40, 10))}}),
                                    tall_rows)),
              (std::vector<std::string>{"low", "high"}));
}

} // namespace
} // namespace vorx
