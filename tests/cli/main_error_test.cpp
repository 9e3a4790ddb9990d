// Display and debug forms of the errors the main routine and the daemon report.
#include "cli/main_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace vorx::cli {
namespace {

// from_errno maps the number to a Kind; to_string appends "(os error N)" to the system message,
// while debug_string spells out code, kind and message. An errno with no specific kind, here
// EPROTO, is named Uncategorized.
TEST(IoError, SystemErrorForms) {
    const IoError error = IoError::from_errno(ENOENT);
    EXPECT_EQ(error.kind(), IoError::Kind::NotFound);
    EXPECT_EQ(error.to_string(), "No such file or directory (os error 2)");
    EXPECT_EQ(error.debug_string(), "Os { code: 2, kind: NotFound, message: \"No such file or directory\" }");
    EXPECT_EQ(IoError::from_errno(EPIPE).kind_name(), "BrokenPipe");
    EXPECT_EQ(IoError::from_errno(ENOSPC).kind_name(), "StorageFull");
    EXPECT_EQ(IoError::from_errno(EPROTO).kind_name(), "Uncategorized");
}

TEST(IoError, FixedMessageForms) {
    const IoError error = IoError::custom(IoError::Kind::InvalidData, "stream did not contain valid UTF-8");
    EXPECT_EQ(error.to_string(), "stream did not contain valid UTF-8");
    EXPECT_EQ(error.debug_string(), "Custom { kind: InvalidData, error: \"stream did not contain valid UTF-8\" }");
}

// A MainError made from a string debug-prints it in quotes, with quotes and backslashes escaped;
// one made from another error uses that error's own debug form.
TEST(MainError, DebugForms) {
    EXPECT_EQ(MainError("missing <image> argument (or use --serve)").debug_string(),
              "\"missing <image> argument (or use --serve)\"");
    EXPECT_EQ(MainError("say \"hi\" \\").debug_string(), "\"say \\\"hi\\\" \\\\\"");
    EXPECT_EQ(MainError(OcrError::image("x")).debug_string(), "ImageError(\"x\")");
    EXPECT_EQ(MainError(IoError::from_errno(EADDRINUSE)).debug_string(),
              "Os { code: 98, kind: AddrInUse, message: \"Address already in use\" }");
}

} // namespace
} // namespace vorx::cli
