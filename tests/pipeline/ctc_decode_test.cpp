// Greedy CTC decoding of single output rows.
#include "pipeline/ctc_decode.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace vorx {
namespace {

// "blank", "a" ... "h", " ": ten entries.
const std::vector<std::string> kDictionary{"blank", "a", "b", "c", "d", "e", "f", "g", "h", " "};

// One row of `classes` values per step, `prob` at the step's class and 0.01 elsewhere.
std::vector<float> one_hot_rows(const std::vector<size_t>& step_classes, size_t classes,
                                const std::vector<float>& probs) {
    std::vector<float> values(step_classes.size() * classes, 0.01f);
    // Each entry of step_classes must be below `classes`, and `probs` needs one value per step.
    for (size_t t = 0; t < step_classes.size(); ++t) values[t * classes + step_classes[t]] = probs[t];
    return values;
}

TEST(CtcGreedyDecode, CollapsesRepeatsAndSplitsAtBlanks) {
    // Step 1 gives 'e' and step 2 repeats it; the blank at step 3 lets step 4 start a new 'e';
    // steps 5 and 6 give one 'g'. Each kept step is the first of its run.
    const std::vector<size_t> classes{0, 5, 5, 0, 5, 7, 7};
    const auto values = one_hot_rows(classes, 10, std::vector<float>(7, 0.5f));
    const CtcDecoding d = ctc_greedy_decode(values, 7, 10, kDictionary);
    EXPECT_EQ(d.text, "eeg");
    EXPECT_EQ(d.kept_steps, (std::vector<uint32_t>{1, 4, 5}));
    EXPECT_EQ(d.confidences, (std::vector<float>{0.5f, 0.5f, 0.5f}));
    EXPECT_FLOAT_EQ(d.score, 0.5f);
}

TEST(CtcGreedyDecode, AllBlankGivesEmptyTextAndZeroScore) {
    const auto values = one_hot_rows({0, 0, 0}, 10, {0.9f, 0.9f, 0.9f});
    const CtcDecoding d = ctc_greedy_decode(values, 3, 10, kDictionary);
    EXPECT_EQ(d.text, "");
    EXPECT_TRUE(d.kept_steps.empty());
    // With no characters kept, confidences still holds a single 0.
    EXPECT_EQ(d.confidences, (std::vector<float>{0.0f}));
    EXPECT_EQ(d.score, 0.0f);
}

TEST(CtcGreedyDecode, ClassBeyondDictionaryAddsNoCharacterButCounts) {
    // Class 10 equals the dictionary's length.
    const auto values = one_hot_rows({1, 10}, 11, {0.9f, 0.5f});
    const CtcDecoding d = ctc_greedy_decode(values, 2, 11, kDictionary);
    EXPECT_EQ(d.text, "a");
    EXPECT_EQ(d.kept_steps, (std::vector<uint32_t>{0, 1}));
    // The out-of-range step adds no letter yet its 0.5 enters the mean: (0.9 + 0.5) / 2 = 0.7.
    EXPECT_FLOAT_EQ(d.score, 0.7f);
}

TEST(CtcGreedyDecode, EmptyRows) {
    const CtcDecoding no_steps = ctc_greedy_decode({}, 0, 10, kDictionary);
    EXPECT_EQ(no_steps.text, "");
    EXPECT_EQ(no_steps.score, 0.0f);
    EXPECT_EQ(no_steps.confidences, (std::vector<float>{0.0f}));

    // Four steps with no classes: no class can win at any step, so nothing is kept.
    const CtcDecoding no_classes = ctc_greedy_decode({}, 4, 0, kDictionary);
    EXPECT_EQ(no_classes.text, "");
    EXPECT_TRUE(no_classes.kept_steps.empty());
    EXPECT_EQ(no_classes.score, 0.0f);
}

TEST(CtcGreedyDecode, RoundsConfidencesToFiveDecimalsAndAveragesThem) {
    const auto values = one_hot_rows({1, 2}, 10, {0.9f, 0.8f});
    const CtcDecoding d = ctc_greedy_decode(values, 2, 10, kDictionary);
    EXPECT_EQ(d.confidences, (std::vector<float>{round5(0.9f), round5(0.8f)}));
    EXPECT_FLOAT_EQ(d.score, 0.85f);

    EXPECT_EQ(round5(0.123456f), 0.12346f);
    // Rounding at the fifth decimal carries all the way up to 1.
    EXPECT_EQ(round5(0.999996f), 1.0f);
    EXPECT_EQ(round5(0.25f), 0.25f);
}

TEST(CtcGreedyDecode, FirstOfEqualMaximaWinsAndNanIsNeverChosen) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> values(2 * 10, 0.0f);
    // Other entries are 0, so at step 0 class 2 ('b') wins over the equal class 3, and at step 1
    // the NaN on class 1 is passed over for 0.3 on class 4 ('d').
    values[2] = 0.6f;  // step 0: classes 2 and 3 tie
    values[3] = 0.6f;
    values[10 + 1] = nan;  // step 1: NaN on class 1, 0.3 on class 4
    values[10 + 4] = 0.3f;
    const CtcDecoding d = ctc_greedy_decode(values, 2, 10, kDictionary);
    EXPECT_EQ(d.text, "bd");
}

// Rows longer than one scan block: where the maximum lies decides the class, whatever block
// the competitors fall in.
TEST(CtcGreedyDecode, FirstOfEqualMaximaWinsAcrossALongRow) {
    constexpr size_t kClasses = 600;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float lowest = std::numeric_limits<float>::lowest();
    std::vector<std::string> dictionary(kClasses);
    // Each entry is its own index plus ';', so the text shows which class won.
    for (size_t k = 0; k < kClasses; ++k) dictionary[k] = std::to_string(k) + ";";

    struct Case {
        const char* name;
        float fill;
        std::vector<std::pair<size_t, float>> set;
        std::string text;  // "" for a blank step
    };
    // Case notes: with a lowest fill, -inf and NaN lose to class 0 at the lowest float, and class
    // 0 is the blank; with a NaN fill, the one number at 599 wins.
    const Case cases[] = {
        {"tie on both sides of a block edge", -1.0f, {{255, 0.5f}, {256, 0.5f}}, "255;"},
        {"tie in two later blocks after a NaN", -1.0f, {{0, nan}, {256, 0.5f}, {511, 0.5f}}, "256;"},
        {"larger value in a later block", -1.0f, {{10, 0.3f}, {400, 0.7f}}, "400;"},
        {"only number at the end of the row", nan, {{599, 0.2f}}, "599;"},
        {"nothing above the lowest float", lowest, {{7, -inf}, {300, nan}}, ""},
        {"a NaN before a smaller maximum", 0.0f, {{1, nan}, {2, 0.5f}, {260, 0.25f}}, "2;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> row(kClasses, c.fill);
        for (const auto& [k, v] : c.set) row[k] = v;
        const CtcDecoding d = ctc_greedy_decode(row, 1, kClasses, dictionary);
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.kept_steps.size(), c.text.empty() ? 0u : 1u);
    }
}

TEST(CtcGreedyDecode, AMaximumOfZeroKeepsTheSignOfItsFirstOccurrence) {
    constexpr size_t kClasses = 400;
    std::vector<std::string> dictionary(kClasses, "z");
    // -0.0 at index 3 compares equal to +0.0 at index 300, so the first one stays the maximum and
    // its negative sign shows in the confidence.
    std::vector<float> row(kClasses, -1.0f);
    row[3] = -0.0f;
    row[300] = 0.0f;
    const CtcDecoding d = ctc_greedy_decode(row, 1, kClasses, dictionary);
    EXPECT_EQ(d.kept_steps, (std::vector<uint32_t>{0}));
    ASSERT_EQ(d.confidences.size(), 1u);
    EXPECT_TRUE(std::signbit(d.confidences[0]));
}

TEST(CtcGreedyDecode, SameClassOnBothSidesOfABlankGivesTwoCharacters) {
    // The blank at step 1 splits the two runs of class 3, so 'c' appears twice; step 3 only
    // repeats step 2.
    const auto values = one_hot_rows({3, 0, 3, 3}, 10, {0.9f, 0.9f, 0.9f, 0.9f});
    const CtcDecoding d = ctc_greedy_decode(values, 4, 10, kDictionary);
    EXPECT_EQ(d.text, "cc");
    EXPECT_EQ(d.kept_steps, (std::vector<uint32_t>{0, 2}));
}

} // namespace
} // namespace vorx
