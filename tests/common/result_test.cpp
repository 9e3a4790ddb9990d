// Result: values, errors, the converting error path of VORX_TRY and VORX_TRY_ASSIGN.
#include "common/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vorx {
namespace {

// Narrow converts implicitly into Wide, which lets the try macros return a Narrow error from a
// function whose error type is Wide.
struct Narrow {
    int code;
};
struct Wide {
    Wide(Narrow n) : text("code " + std::to_string(n.code)) {}
    std::string text;
};

Result<int, Narrow> parse_digit(char c) {
    // The error carries the character's code, so 'x' comes back as code 120.
    if (c < '0' || c > '9') return Err(Narrow{c});
    return c - '0';
}

Result<void, Narrow> check_even(int v) {
    if (v % 2 != 0) return Err(Narrow{v});
    return {};
}

// Adds two digits; either failure comes back as a Wide error.
Result<int, Wide> add_even_digits(char a, char b) {
    // Each macro returns at once on an error, so only the first failure is reported and later
    // steps never run.
    VORX_TRY_ASSIGN(const int x, parse_digit(a));
    VORX_TRY_ASSIGN(const int y, parse_digit(b));
    VORX_TRY(check_even(x + y));
    return x + y;
}

TEST(Result, ValueAndErrorPaths) {
    struct Case {
        char a, b;
        int sum;           // when ok
        const char* text;  // the error's text otherwise
    };
    // '2' and '3' both parse but sum to 5, which check_even rejects as code 5.
    const Case cases[] = {{'2', '4', 6, nullptr}, {'x', '4', 0, "code 120"}, {'2', 'y', 0, "code 121"}, {'2', '3', 0, "code 5"}};
    for (const Case& c : cases) {
        const auto r = add_even_digits(c.a, c.b);
        if (c.text == nullptr) {
            ASSERT_TRUE(r.ok());
            EXPECT_EQ(*r, c.sum);
        } else {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().text, c.text);
        }
    }
}

TEST(Result, HoldsMoveOnlyValues) {
    Result<std::unique_ptr<int>, Narrow> r = std::make_unique<int>(7);
    ASSERT_TRUE(r.ok());
    // value on an rvalue moves the held unique_ptr out, so move-only types work.
    std::unique_ptr<int> owned = std::move(r).value();
    EXPECT_EQ(*owned, 7);
}

TEST(Result, TakeErrorMovesTheErrorOut) {
    Result<int, std::string> r = Err(std::string("broken"));
    EXPECT_FALSE(static_cast<bool>(r));
    EXPECT_EQ(r.take_error(), "broken");
}

// Reading the alternative a Result does not hold ends the process, whether it is the value of an
// error or the error of a value.
TEST(ResultDeathTest, ReadingTheWrongAlternativeAborts) {
    Result<int, Narrow> error = Err(Narrow{1});
    Result<int, Narrow> value = 1;
    EXPECT_DEATH((void)error.value(), "");
    EXPECT_DEATH((void)value.error(), "");
}

} // namespace
} // namespace vorx
