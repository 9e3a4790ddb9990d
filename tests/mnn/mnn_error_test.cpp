// MnnError: display and debug texts of every kind, and debug quoting of awkward messages.
#include "mnn/mnn_error.hpp"

#include <gtest/gtest.h>

namespace vorx {
namespace {

using Kind = MnnError::Kind;

// One kind with a message, and the exact texts expected back. The display text is a per-kind
// prefix, a colon and a space, then the message unchanged. The debug text is the kind's name with
// the message quoted in parentheses.
struct TextCase {
    Kind kind;
    const char* message;
    const char* display;
    const char* debug;
};

TEST(MnnError, DisplayAndDebugTextOfEveryKind) {
    const TextCase cases[] = {
        {Kind::InterpreterCreation, "Invalid path", "Failed to create interpreter: Invalid path",
         R"(InterpreterCreation("Invalid path"))"},
        {Kind::SessionCreation, "Failed to create session", "Failed to create session: Failed to create session",
         R"(SessionCreation("Failed to create session"))"},
        {Kind::TensorAccess, "Tensor 'x' not found", "Failed to get tensor: Tensor 'x' not found",
         R"(TensorAccess("Tensor 'x' not found"))"},
        {Kind::TensorCopy, "Failed to copy to host tensor", "Failed to copy tensor data: Failed to copy to host tensor",
         R"(TensorCopy("Failed to copy to host tensor"))"},
        {Kind::SessionRun, "Error code: 3", "Failed to run session: Error code: 3", R"(SessionRun("Error code: 3"))"},
    };
    // Each case builds a fresh error, so both texts depend only on the kind and message passed in.
    for (const TextCase& c : cases) {
        const MnnError error{c.kind, c.message};
        EXPECT_EQ(error.to_string(), c.display);
        EXPECT_EQ(error.debug_string(), c.debug);
    }
}

TEST(MnnError, DebugTextEscapesWhatDisplayTextKeeps) {
    struct Case {
        std::string message;
        const char* debug;
    };
    const Case cases[] = {
        {"line one\nline two", R"(SessionRun("line one\nline two"))"},
        {"say \"hi\"", R"(SessionRun("say \"hi\""))"},
        {"C:\\models", R"(SessionRun("C:\\models"))"},
        {"tab\there, cr\r, nul" + std::string(1, '\0'), R"(SessionRun("tab\there, cr\r, nul\0"))"},
        // U+0301 COMBINING ACUTE ACCENT after an e: the accent alone is escaped.
        {"cafe\xCC\x81", R"(SessionRun("cafe\u{301}"))"},
        {"\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD", "SessionRun(\"\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD\")"},
        {"bad \xFF byte", R"(SessionRun("bad \xFF byte"))"},
        {"bell\x07", R"(SessionRun("bell\u{7}"))"},
    };
    for (const Case& c : cases) {
        const MnnError error{Kind::SessionRun, c.message};
        // Streaming the raw message names the failing case.
        EXPECT_EQ(error.debug_string(), c.debug) << c.message;
        EXPECT_EQ(error.to_string(), "Failed to run session: " + c.message);
    }
}

} // namespace
} // namespace vorx
