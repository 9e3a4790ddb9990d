// OcrError: display and debug texts of every variant, the wrapped errors, and the conversions
// by which runtime and array errors become library errors.
#include "ocr/error.hpp"

#include <gtest/gtest.h>

#include "common/result.hpp"

namespace vorx {
namespace {

// Pins the display and debug text of each OcrError variant, which accessors return a wrapped
// MnnError or ShapeError, and what message() gives. It also checks that VORX_TRY_ASSIGN turns a
// failing MnnError result into an equal OcrError. expect_texts compares both renderings of one
// error at once.
void expect_texts(const OcrError& error, const char* display, const char* debug) {
    EXPECT_EQ(error.to_string(), display);
    EXPECT_EQ(error.debug_string(), debug);
}

TEST(OcrError, DisplayAndDebugTextOfEveryVariant) {
    // Display adds readable prefixes such as "Failed to run session:", while debug writes the
    // variant nesting with quoted strings.
    expect_texts(OcrError(MnnError{MnnError::Kind::SessionRun, "Error code: 3"}),
                 "MNN error: Failed to run session: Error code: 3", R"(Mnn(SessionRun("Error code: 3")))");
    expect_texts(OcrError::image("unsupported format"), "Image processing error: unsupported format",
                 R"(ImageError("unsupported format"))");
    expect_texts(OcrError::invalid_input_shape(), "Invalid input shape", "InvalidInputShape");
    expect_texts(OcrError::preprocess("Failed to read \"keys.txt\""), "Preprocess error: Failed to read \"keys.txt\"",
                 R"(Preprocess("Failed to read \"keys.txt\""))");
    // The shape error's own text appears unchanged in both renderings.
    expect_texts(OcrError(ShapeError{ShapeError::Kind::IncompatibleShape}),
                 "Shape error: ShapeError/IncompatibleShape: incompatible shapes",
                 "ShapeError(ShapeError/IncompatibleShape: incompatible shapes)");
    expect_texts(OcrError::output("no classes"), "Output error: no classes", R"(OutputError("no classes"))");
    expect_texts(OcrError::preprocess("line\nbreak \\ \xCC\x81 \xFF"), "Preprocess error: line\nbreak \\ \xCC\x81 \xFF",
                 R"(Preprocess("line\nbreak \\ \u{301} \xFF"))");
}

TEST(OcrError, WrappedErrorsAreTheSourceOfMnnAndShapeErrorOnly) {
    const MnnError mnn{MnnError::Kind::TensorAccess, "Tensor 'x' not found"};
    const OcrError from_mnn(mnn);
    EXPECT_EQ(from_mnn.kind(), OcrError::Kind::Mnn);
    ASSERT_NE(from_mnn.mnn(), nullptr);
    EXPECT_EQ(*from_mnn.mnn(), mnn);
    // Only the accessor that matches the wrapped type returns non-null.
    EXPECT_EQ(from_mnn.shape_error(), nullptr);

    const OcrError from_shape(ShapeError{ShapeError::Kind::Overflow});
    ASSERT_NE(from_shape.shape_error(), nullptr);
    EXPECT_EQ(from_shape.shape_error()->kind, ShapeError::Kind::Overflow);
    EXPECT_EQ(from_shape.mnn(), nullptr);

    for (const OcrError& plain : {OcrError::image("a"), OcrError::invalid_input_shape(), OcrError::preprocess("b"),
                                  OcrError::output("c")}) {
        EXPECT_EQ(plain.mnn(), nullptr) << plain.debug_string();
        EXPECT_EQ(plain.shape_error(), nullptr) << plain.debug_string();
    }
}

TEST(OcrError, MessagesOfTheTextVariants) {
    EXPECT_EQ(OcrError::image("a").message(), "a");
    EXPECT_EQ(OcrError::preprocess("b").message(), "b");
    EXPECT_EQ(OcrError::output("c").message(), "c");
    // message() is empty for the variants that carry no text of their own, including Mnn.
    EXPECT_EQ(OcrError::invalid_input_shape().message(), "");
    EXPECT_EQ(OcrError(MnnError{MnnError::Kind::SessionRun, "Error code: 1"}).message(), "");
}

// A runtime-level result whose error type is MnnError, not OcrError.
Result<int, MnnError> failing_run() { return Err(MnnError{MnnError::Kind::SessionRun, "Error code: 3"}); }

Result<int, OcrError> pass_on() {
    // On failure the macro returns early with the error converted to OcrError, so the return of
    // value is never reached.
    VORX_TRY_ASSIGN(const int value, failing_run());
    return value;
}

TEST(OcrError, RuntimeErrorsPassOnUnchanged) {
    const auto result = pass_on();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), OcrError(MnnError{MnnError::Kind::SessionRun, "Error code: 3"}));
}

} // namespace
} // namespace vorx
