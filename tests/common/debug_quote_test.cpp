// Debug quoting and the UTF-8 helpers.
#include "common/debug_quote.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vorx {
namespace {

// One input and its expected output, used by both the quoting table and the lossy-conversion
// table.
struct Case {
    std::string in;
    std::string out;
};

TEST(DebugQuote, EscapesOnlyWhatIsNotPrintable) {
    const Case cases[] = {
        {"", R"("")"},
        {"plain text 123", R"("plain text 123")"},
        {"it's", R"("it's")"},
        {"a\"b", R"("a\"b")"},
        {"a\\b", R"("a\\b")"},
        {"\n\r\t", R"("\n\r\t")"},
        {std::string(1, '\0'), R"("\0")"},
        {"\x1b[0m", R"("\u{1b}[0m")"},
        {"\x7f", R"("\u{7f}")"},
        {"e\xCC\x81", R"("e\u{301}")"},                   // combining acute accent
        {"zero\xE2\x80\x8Bwidth", R"("zero\u{200b}width")"},  // zero width space
        {"soft\xC2\xADhyphen", R"("soft\u{ad}hyphen")"},
        {"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", "\"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\""},  // é, 中, 😀
        {"\xFF", R"("\xFF")"},
        {"a\xE2\x82", R"("a\xE2\x82")"},  // a truncated sequence
        {"\xC0\x80", R"("\xC0\x80")"},    // an overlong NUL
    };
    for (const Case& c : cases) EXPECT_EQ(debug_quote(c.in), c.out) << c.in;
}

// A truncated multi-byte sequence collapses into a single replacement character. Bytes that can
// never continue a valid sequence, as in the surrogate and overlong cases, each get one of their
// own.
TEST(Utf8Lossy, ReplacesEachMaximalInvalidSequence) {
    const Case cases[] = {
        {"abc", "abc"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xF0\x9F\x98", "\xEF\xBF\xBD"},                                 // truncated: one replacement
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},         // a surrogate: three
        {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
}

// The empty string passes, but code points past the top of Unicode, surrogates and a sequence cut
// off at the end are each rejected.
TEST(Utf8Validity, AcceptsOnlyWellFormedText) {
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8("models/det.mnn"));
    EXPECT_TRUE(is_valid_utf8("\xE6\xA8\xA1\xE5\x9E\x8B/\xF4\x8F\xBF\xBF"));  // 模型/U+10FFFF
    EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // beyond U+10FFFF
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));
    EXPECT_FALSE(is_valid_utf8("a\xC3"));
}

} // namespace
} // namespace vorx
