// Text layout: texts placed as they stand on the page, lines top to bottom, spaces following
// horizontal positions, blank lines for large vertical gaps.
#include "ocr/text_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string_view>

#include "layout_fixtures.hpp"

namespace vorx {
namespace {

using testing::output_of;
using testing::rect;
using testing::Region;

std::string layout(const std::vector<Region>& regions) { return layout_text(output_of(regions), OcrOptions{}); }

// `count` copies of `fill` between `before` and `after`.
std::string padded(std::string_view before, size_t count, char fill, std::string_view after) {
    std::string text(before);
    text.append(count, fill);
    text.append(after);
    return text;
}

TEST(LayoutText, LaysOutTheWorkedExamples) {
    struct Case {
        const char* name;
        std::vector<Region> regions;
        std::string text;
    };
    const Case cases[] = {
        {"no boxes", {}, ""},
        {"one box has no indent", {{rect(30, 5, 40, 10), "x"}}, "x\n"},
        {"a wide gap keeps the columns",
         {{rect(10, 10, 50, 20), "Hello"}, {rect(100, 12, 50, 20), "World"}},
         "Hello    World\n"},
        {"a gap below the word gap is one space",
         {{rect(10, 10, 50, 20), "Hello"}, {rect(62, 10, 50, 20), "World"}},
         "Hello World\n"},
        {"a second line is indented from the leftmost text",
         {{rect(10, 10, 50, 20), "aaaaa"}, {rect(60, 40, 50, 20), "bbbbb"}},
         "aaaaa\n     bbbbb\n"},
        {"a large vertical gap adds a blank line",
         {{rect(10, 10, 50, 20), "aaaaa"}, {rect(10, 40, 50, 20), "bbbbb"}, {rect(10, 100, 50, 20), "ccccc"}},
         "aaaaa\nbbbbb\n\nccccc\n"},
        {"equal positions keep box order", {{rect(0, 0, 10, 10), "a"}, {rect(0, 0, 10, 10), "b"}}, "a b\n"},
        {"exactly one line threshold away joins",
         {{rect(0, 10, 50, 20), "aaaaa"}, {rect(100, 20, 50, 20), "bbbbb"}},
         "aaaaa     bbbbb\n"},
        // Widths are divided by bytes and the column counts bytes: 60 / 6 = 10 per byte, the
        // second text at column 9 after 4 bytes gets 5 spaces.
        {"multi-byte texts count bytes",
         {{rect(10, 0, 40, 20), "\xc3\xa9\xc3\xa9"}, {rect(100, 0, 20, 20), "ab"}},
         "\xc3\xa9\xc3\xa9     ab\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(layout(c.regions), c.text) << c.name;
}

TEST(LayoutText, TiltedBoxesMeasureTheLongerOfOpposingEdges) {
    // aaaaa's box has opposing edges of 30 and 50 (or 20 and 40); bbbbb's is upright and 50
    // wide. With width 50 the average byte width is 100 / 10 = 10; with height 40 the line
    // threshold is 20.
    struct Case {
        const char* name;
        Quad tilted;
        Quad upright;
        std::string text;
    };
    const Case cases[] = {
        // bbbbb sits at column (100 - 20) / 10 = 8, after 5 bytes: 3 spaces.
        {"top edge 30, bottom edge 50", Quad{Point{20, 10}, Point{50, 10}, Point{60, 30}, Point{10, 30}},
         rect(100, 10, 50, 20), "aaaaa   bbbbb\n"},
        // bbbbb sits at column (100 - 10) / 10 = 9: 4 spaces.
        {"top edge 50, bottom edge 30", Quad{Point{10, 10}, Point{60, 10}, Point{50, 30}, Point{20, 30}},
         rect(100, 10, 50, 20), "aaaaa    bbbbb\n"},
        // Median height 40: y 15 lies within 20 of y 0, so one line, bbbbb at column 10.
        {"left edge 40, right edge 20", Quad{Point{0, 0}, Point{50, 10}, Point{50, 30}, Point{0, 40}},
         rect(100, 15, 50, 10), "aaaaa     bbbbb\n"},
        // The same with the edges swapped: y 25 lies within 20 of y 10.
        {"left edge 20, right edge 40", Quad{Point{0, 10}, Point{50, 0}, Point{50, 40}, Point{0, 30}},
         rect(100, 25, 50, 10), "aaaaa     bbbbb\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(layout({{c.tilted, "aaaaa"}, {c.upright, "bbbbb"}}), c.text) << c.name;
}

TEST(LayoutText, LaysOutOnlyBoxesThatHaveTexts) {
    OcrOutput output = output_of({{rect(0, 0, 10, 10), "a"}, {rect(0, 50, 10, 10), "b"}});
    output.texts.pop_back();
    EXPECT_EQ(layout_text(output, OcrOptions{}), "a\n");
    output.boxes.clear();
    EXPECT_EQ(layout_text(output, OcrOptions{}), "");
}

TEST(LayoutText, FactorsComeFromTheCallThenTheEngine) {
    // Tops 0 and 8 with height 20: the default line factor 0.5 gives threshold 10 (one line).
    OcrOutput output = output_of({{rect(0, 0, 10, 20), "a"}, {rect(50, 8, 10, 20), "b"}});
    EXPECT_EQ(layout_text(output, OcrOptions{}), "a    b\n");
    output.line_y_threshold = 0.1f;  // the engine's value applies when the call sets none
    EXPECT_EQ(layout_text(output, OcrOptions{}), "a\n     b\n");
    OcrOptions options;
    options.line_y_threshold = 1.0f;  // the call's value wins
    EXPECT_EQ(layout_text(output, options), "a    b\n");
}

TEST(LayoutText, CapsSpacesAndBlankLines) {
    const std::string far_right = layout({{rect(0, 0, 10, 10), "a"}, {rect(1e9f, 0, 10, 10), "b"}});
    EXPECT_EQ(far_right, padded("a", kMaxSpacesPerGap, ' ', "b\n"));

    const std::string far_below = layout({{rect(0, 0, 10, 10), "a"}, {rect(0, 1e9f, 10, 10), "b"}});
    EXPECT_EQ(far_below, padded("a\n", kMaxBlankLinesPerGap, '\n', "b\n"));

    // Flat boxes: a median height of 0 makes every vertical gap infinitely many lines.
    const std::string flat = layout({{rect(0, 0, 10, 0), "a"}, {rect(0, 10, 10, 0), "b"}, {rect(0, 20, 10, 0), "c"}});
    EXPECT_EQ(flat, padded("a\n", kMaxBlankLinesPerGap, '\n', padded("b\n", kMaxBlankLinesPerGap, '\n', "c\n")));

    // Zero-width boxes: an average character width of 0 puts the next text infinitely far right.
    const std::string thin = layout({{rect(0, 0, 0, 10), "a"}, {rect(5, 0, 0, 10), "b"}});
    EXPECT_EQ(thin, padded("a", kMaxSpacesPerGap, ' ', "b\n"));
}

TEST(LayoutText, PlacesTextsWithNaNCoordinatesWithoutStopping) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Quad lost{Point{nan, nan}, Point{nan, nan}, Point{nan, nan}, Point{nan, nan}};
    const std::string text =
        layout({{lost, "n"}, {rect(0, 0, 10, 10), "a"}, {rect(30, 40, 10, 10), "b"}, {lost, "m"}});
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    EXPECT_EQ(text.rfind("a\n", 0), 0u) << text;
    for (const char* part : {"b\n", "n\n", "m\n"}) EXPECT_NE(text.find(part), std::string::npos) << text;
}

} // namespace
} // namespace vorx
