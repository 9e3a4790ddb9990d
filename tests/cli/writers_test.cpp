// The output formats byte for byte: JSON numbers, strings and layout; TSV fixed-point numbers;
// text and Markdown; the daemon's choice of format by word.
#include "cli/writers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "cli/json_output.hpp"

namespace vorx::cli {
namespace {

// These feed the non-finite cases: JSON writes null for each of them, while fixed_point and the
// TSV line spell them out as NaN, inf and -inf.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The frame is derived from the four points by frame_from_points, so the JSON frame always agrees
// with the box.
TextLine row(std::string text, float score, Quad points) {
    return TextLine{std::move(text), score, points, frame_from_points(points)};
}

// An axis-aligned box from (1,2) to (3,4), so the JSON frame below is width 2.0, height 2.0, top
// 2.0 and left 1.0.
const TextLine kAbc = row("ABC", 0.5f, {{{1, 2}, {3, 2}, {3, 4}, {1, 4}}});

// The rule is the shortest digits that read back as the same float. Plain notation gets a .0 added
// to whole numbers. The switch to exponent form happens between 1e12, which stays plain, and 1e13,
// and between 0.0000012, which stays plain, and 1.2e-7.
TEST(JsonNumber, ShortestRoundTripLayout) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0.0f, "0.0"},       {-0.0f, "-0.0"},       {1.0f, "1.0"},         {1500.0f, "1500.0"},
        {0.5f, "0.5"},       {0.98765f, "0.98765"}, {1e13f, "1e13"},       {1.5e-7f, "1.5e-7"},
        {12.34f, "12.34"},   {0.00012f, "0.00012"}, {-12.34f, "-12.34"},   {3.4028235e38f, "3.4028235e38"},
        {1e-45f, "1e-45"},   {1e12f, "1000000000000.0"}, {1.2345678e12f, "1234567800000.0"},
        {0.1f, "0.1"},       {0.000012f, "0.000012"}, {0.0000012f, "0.0000012"}, {0.00000012f, "1.2e-7"}, {123456.79f, "123456.79"},
        {kNaN, "null"},      {kInf, "null"},        {-kInf, "null"},
    };
    for (const Case& test : cases) EXPECT_EQ(json_number(test.value), test.text) << test.text;
}

TEST(JsonString, Escapes) {
    struct Case {
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
        {std::string("\x00\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
        {"\x7f \xC3\xA9 \xE4\xB8\xAD", "\"\x7f \xC3\xA9 \xE4\xB8\xAD\""},  // DEL and non-ASCII unchanged
        {"bad\xff", "\"bad\xEF\xBF\xBD\""},
    };
    for (const Case& test : cases) EXPECT_EQ(json_string(test.text), test.json);
}

TEST(LinesToJson, PrettyLayout) {
    // An empty list is written as [] with no line break inside it.
    EXPECT_EQ(lines_to_json({}), "[]");
    // Two spaces of indentation per level, and each scalar and each point coordinate is on its own
    // line. There is no final newline.
    const std::string one =
        "[\n  {\n    \"text\": \"ABC\",\n    \"score\": 0.5,\n    \"box_points\": [\n"
        "      [\n        1.0,\n        2.0\n      ],\n      [\n        3.0,\n        2.0\n      ],\n"
        "      [\n        3.0,\n        4.0\n      ],\n      [\n        1.0,\n        4.0\n      ]\n    ],\n"
        "    \"frame\": {\n      \"width\": 2.0,\n      \"height\": 2.0,\n      \"top\": 2.0,\n      \"left\": 1.0\n"
        "    }\n  }\n]";
    const std::vector<TextLine> rows = {kAbc};
    EXPECT_EQ(lines_to_json(rows), one);

    const std::vector<TextLine> two = {kAbc, kAbc};
    // The single-row output starts with "[\n" and ends with "\n]", so cutting two bytes from each
    // end leaves just the element. Two elements are then joined by ",\n".
    const std::string element = one.substr(2, one.size() - 4);  // "  {...}" without the brackets
    EXPECT_EQ(lines_to_json(two), "[\n" + element + ",\n" + element + "\n]");
}

// fixed_point rounds the float's exact binary value. 12.25 and 0.0625 are exact ties and go to the
// even digit, and -0.04 keeps its minus sign as -0.0.
TEST(FixedPoint, RoundsTheExactValueTiesToEven) {
    struct Case {
        float value;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {12.25f, 1, "12.2"},  {12.75f, 1, "12.8"},  {0.98765f, 3, "0.988"}, {1500.0f, 1, "1500.0"},
        {-0.0f, 1, "-0.0"},   {-0.04f, 1, "-0.0"},  {0.0625f, 3, "0.062"},  {0.15f, 1, "0.2"},  // 0.15f is a little above 0.15
        {3.4028235e38f, 1, "340282346638528859811704183484516925440.0"},
        {kNaN, 3, "NaN"},     {-kNaN, 1, "NaN"},    {kInf, 1, "inf"},       {-kInf, 3, "-inf"},
    };
    for (const Case& test : cases) EXPECT_EQ(fixed_point(test.value, test.decimals), test.text) << test.text;
}

TEST(TsvLine, ScoreThenEightCoordinates) {
    // The text goes out unescaped even with a tab in it. The score takes three decimals and each
    // of the eight coordinates takes one, so 2.25 becomes 2.2 by ties to even.
    EXPECT_EQ(format_tsv_line(row("a\tb", 0.98765f, {{{1500, 2.25f}, {-0.0f, 0}, {kNaN, kInf}, {1, -kInf}}})),
              "a\tb\t0.988\t1500.0,2.2,-0.0,0.0,NaN,inf,1.0,-inf\n");
}

// With no rows only JSON and Markdown print anything: JSON ends its [] with a newline, and
// Markdown still emits both fence lines.
TEST(RenderOutput, EveryFormatWithNoRows) {
    const std::vector<TextLine> none;
    EXPECT_EQ(render_output(none, OutputFormat::Json), "[]\n");
    EXPECT_EQ(render_output(none, OutputFormat::Text), "");
    EXPECT_EQ(render_output(none, OutputFormat::TextOrdered), "");
    EXPECT_EQ(render_output(none, OutputFormat::Tsv), "");
    EXPECT_EQ(render_output(none, OutputFormat::Markdown), "```\n```\n");
}

TEST(RenderOutput, EveryFormatWithRows) {
    const std::vector<TextLine> rows = {kAbc, row("x \"y\"\n", 0.25f, {{{0, 0}, {2, 0}, {2, 1}, {0, 1}}})};
    EXPECT_EQ(render_output(rows, OutputFormat::Json), lines_to_json(rows) + "\n");
    // Each text is followed by a newline without quoting, so a text that ends in a newline leaves
    // a blank line.
    EXPECT_EQ(render_output(rows, OutputFormat::Text), "ABC\nx \"y\"\n\n");
    EXPECT_EQ(render_output(rows, OutputFormat::TextOrdered), render_output(rows, OutputFormat::Text));
    EXPECT_EQ(render_output(rows, OutputFormat::Tsv),
              "ABC\t0.500\t1.0,2.0,3.0,2.0,3.0,4.0,1.0,4.0\nx \"y\"\n\t0.250\t0.0,0.0,2.0,0.0,2.0,1.0,0.0,1.0\n");
    EXPECT_EQ(render_output(rows, OutputFormat::Markdown), "```\nABC\nx \"y\"\n\n```\n");
}

// Only the exact lowercase words json, tsv and markdown pick those formats. Any other word,
// including the empty one and other capitalisations, falls back to plain text.
TEST(FormatReply, ChosenByExactWord) {
    const std::vector<TextLine> rows = {kAbc};
    // Unlike render_output, the JSON reply has no trailing newline, which is why the daemon test
    // appends one before comparing.
    EXPECT_EQ(format_reply(rows, "json"), lines_to_json(rows));
    EXPECT_EQ(format_reply(rows, "tsv"), format_tsv_line(kAbc));
    EXPECT_EQ(format_reply(rows, "markdown"), "```\nABC\n```\n");
    for (const char* word : {"text", "text-ordered", "", "JSON", "TSV", "Markdown"})
        EXPECT_EQ(format_reply(rows, word), "ABC\n") << word;
    const std::vector<TextLine> none;
    // With no rows the JSON reply is still [], while tsv and text are empty.
    EXPECT_EQ(format_reply(none, "json"), "[]");
    EXPECT_EQ(format_reply(none, "tsv"), "");
    EXPECT_EQ(format_reply(none, "text"), "");
}

} // namespace
} // namespace vorx::cli
