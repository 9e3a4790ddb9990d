// Jaro similarity and the choice of a suggestion.
#include "cli/similarity.hpp"

#include <gtest/gtest.h>

#include <array>

namespace vorx::cli {
namespace {

TEST(Similarity, JaroValues) {
    struct Case {
        const char* a;
        const char* b;
        double expected;
    };
    const Case cases[] = {
        {"", "", 1.0},
        {"", "json", 0.0},
        {"json", "json", 1.0},
        {"jsn", "json", (1.0 + 0.75 + 1.0) / 3},
        {"csv", "tsv", (2.0 / 3 + 2.0 / 3 + 1.0) / 3},
        {"JSON", "json", 0.0},
        {"martha", "marhta", (1.0 + 1.0 + 5.0 / 6) / 3},  // one transposition
        {"a", "b", 0.0},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", 1.0},  // compared by code point
    };
    for (const Case& test : cases) {
        EXPECT_DOUBLE_EQ(jaro_similarity(test.a, test.b), test.expected) << test.a << " / " << test.b;
        EXPECT_DOUBLE_EQ(jaro_similarity(test.b, test.a), test.expected) << test.b << " / " << test.a;
    }
}

TEST(Similarity, MostSimilarAboveThresholdLaterWinsTies) {
    const std::array<std::string_view, 5> names = {"json", "text", "tsv", "markdown", "text-ordered"};
    EXPECT_EQ(most_similar("jsn", names), "json");
    EXPECT_EQ(most_similar("txt", names), "text");
    EXPECT_EQ(most_similar("xyz", names), std::nullopt);
    // "ab" is as similar to both; the later one is taken.
    const std::array<std::string_view, 2> tied = {"abx", "aby"};
    EXPECT_EQ(most_similar("ab", tied), "aby");
}

} // namespace
} // namespace vorx::cli
