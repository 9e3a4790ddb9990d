// The VORX_* environment table: exact byte comparison, the thread count's number syntax, the
// defaults, and the reading order over a fake environment and the real one.
#include "engine/session_settings.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace vorx {
namespace {

using Value = std::optional<std::string_view>;

// One table row: the variable's value, or nullopt for unset, and the number the parser must
// return.
struct Case {
    Value value;
    int32_t expected;
};

// Runs parse on each row, naming the value, or "(unset)", in any failure message.
void expect_table(int32_t (*parse)(Value), const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(parse(c.value), c.expected) << (c.value ? std::string(*c.value) : std::string("(unset)"));
    }
}

TEST(SessionSettings, ThreadCount) {
    // Accepted forms are one optional sign, leading zeros and the full int32 range, with 0 and
    // negatives passed through as they are. Anything else gives the default 4: out of range,
    // surrounding spaces, a lone or doubled sign, hex, a decimal point, or bytes that are not
    // ASCII digits.
    expect_table(thread_count_from, {
                                        {std::nullopt, 4},
                                        {"8", 8},
                                        {"+8", 8},
                                        {"08", 8},
                                        {"1", 1},
                                        {"-3", -3},
                                        {"0", 0},
                                        {"-0", 0},
                                        {"2147483647", INT32_MAX},
                                        {"-2147483648", INT32_MIN},
                                        {"2147483648", 4},
                                        {"-2147483649", 4},
                                        {"99999999999999999999", 4},
                                        {"", 4},
                                        {" 8", 4},
                                        {"8 ", 4},
                                        {"8x", 4},
                                        {"+", 4},
                                        {"-", 4},
                                        {"+-3", 4},
                                        {"++8", 4},
                                        {"--8", 4},
                                        {"0x8", 4},
                                        {"8.0", 4},
                                        {"\xEF\xBC\x98", 4},  // FULLWIDTH DIGIT EIGHT
                                        {"\xFF", 4},
                                    });
}

TEST(SessionSettings, ForwardType) {
    // Matching is exact and case-sensitive. Any other spelling, surrounding space or unknown
    // backend falls back to 4, the same as unset.
    expect_table(forward_type_from, {
                                        {std::nullopt, 4},
                                        {"cpu", 0},
                                        {"metal", 1},
                                        {"opencl", 3},
                                        {"vulkan", 7},
                                        {"CPU", 4},
                                        {"Cpu", 4},
                                        {" cpu", 4},
                                        {"cpu ", 4},
                                        {"", 4},
                                        {"cuda", 4},
                                        {"auto", 4},
                                    });
}

TEST(SessionSettings, Precision) {
    // "high" maps to 1, the default, so an unknown or miscased word gives the same result as
    // "high".
    expect_table(precision_from, {
                                     {std::nullopt, 1},
                                     {"normal", 0},
                                     {"low", 2},
                                     {"lowbf16", 3},
                                     {"high", 1},
                                     {"Normal", 1},
                                     {"LOW", 1},
                                     {"low ", 1},
                                     {"", 1},
                                 });
}

TEST(SessionSettings, Power) {
    // lowbf16 is a precision word only; for power it falls back to 1 like any unknown word.
    expect_table(power_from, {
                                 {std::nullopt, 1},
                                 {"normal", 0},
                                 {"low", 2},
                                 {"high", 1},
                                 {"lowbf16", 1},
                                 {"NORMAL", 1},
                                 {"", 1},
                             });
}

TEST(SessionSettings, ReadsTheFourVariablesInOrder) {
    // The SessionSettings fields follow the variables' order: backend 7 from vulkan, threads 2
    // from "+2", precision 3 from lowbf16 and power 2 from low.
    const std::map<std::string, std::string> environment = {
        {"VORX_BACKEND", "vulkan"}, {"VORX_NUM_THREADS", "+2"}, {"VORX_PRECISION", "lowbf16"}, {"VORX_POWER", "low"}};
    std::vector<std::string> asked;
    // The getter records each name it is asked for, so the test checks both the values and the
    // order of the reads.
    const SessionSettings settings = session_settings([&](const char* name) -> Value {
        asked.emplace_back(name);
        const auto found = environment.find(name);
        if (found == environment.end()) return std::nullopt;
        return std::string_view(found->second);
    });
    EXPECT_EQ(settings, (SessionSettings{7, 2, 3, 2}));
    EXPECT_EQ(asked, (std::vector<std::string>{"VORX_BACKEND", "VORX_NUM_THREADS", "VORX_PRECISION", "VORX_POWER"}));
}

TEST(SessionSettings, EmptyEnvironmentGivesTheDefaults) {
    const SessionSettings settings = session_settings([](const char*) -> Value { return std::nullopt; });
    EXPECT_EQ(settings, (SessionSettings{4, 4, 1, 1}));
}

TEST(SessionSettings, ReadsTheProcessEnvironment) {
    ::setenv("VORX_BACKEND", "cpu", 1);
    ::setenv("VORX_NUM_THREADS", "-3", 1);
    ::setenv("VORX_PRECISION", "normal", 1);
    ::unsetenv("VORX_POWER");
    // The variables are unset right after the read and before the checks, so a failing expectation
    // leaves none of them set for later tests.
    const SessionSettings settings = session_settings_from_environment();
    for (const char* name : {"VORX_BACKEND", "VORX_NUM_THREADS", "VORX_PRECISION"}) ::unsetenv(name);
    // The unset VORX_POWER gives its default of 1, and "-3" passes through unchanged.
    EXPECT_EQ(settings, (SessionSettings{0, -3, 0, 1}));
}

} // namespace
} // namespace vorx
