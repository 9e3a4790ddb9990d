// The recognise call with a fake pass: options are checked before the file is touched, image
// failures become ImageErrors, the pass sees the decoded image, and the output kind decides
// the layout.
#include "ocr/recognize_call.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include "fixture_images.hpp"
#include "layout_fixtures.hpp"

namespace vorx {
namespace {

using testing::Bytes;

// Records the images it is given and answers with a fixed output.
struct FakePass {
    // Drives recognize_with with a fake image pass in place of the models, so only option checks,
    // image loading, error wrapping and layout are tested. FakePass records each decoded image it
    // receives and answers with a fixed OcrOutput. The RecognizeCall fixture routes every call
    // through a fresh pass bound to the same FakePass, so the images vector shows whether and with
    // what the pass ran. The tests cover invalid options, undecodable or oversized images, the
    // decoded pixel format, a pass error, and the three output kinds.
    std::vector<Image> images;
    OcrOutput output;

    // The lambda captures this, so the FakePass must outlive the returned pass. It returns the
    // output as set at the time of the call.
    ImagePass pass() {
        return [this](OcrEngine&, const Image& image, const OcrOptions&) -> Result<OcrOutput, OcrError> {
            images.push_back(image);
            return output;
        };
    }
};

Bytes small_png() {
    // Two RGB pixels whose six bytes are 1 to 6; a later test checks that those bytes reach the
    // pass unchanged.
    return testing::encode_png({.width = 2, .color_type = PNG_COLOR_TYPE_RGB, .rows = {1, 2, 3, 4, 5, 6}});
}

class RecognizeCall : public ::testing::Test {
protected:
    Result<OcrResponse, OcrError> recognize(const ImageSource& source, const OcrOptions& options = {}) {
        // Each call makes a new pass bound to fake_, so images accumulate across the calls of one
        // test.
        return recognize_with(engine_, source, options, fake_.pass());
    }

    // A default-constructed engine with no models loaded; the fake pass never touches it.
    OcrEngine engine_;
    FakePass fake_;
    testing::TempDir dir_;
};

TEST_F(RecognizeCall, ChecksOptionsBeforeTouchingTheFile) {
    OcrOptions options;
    // min_height 0 is rejected, and the error names it "minHeight". The file is missing too, yet
    // the error concerns the option, so options are checked before loading.
    options.min_height = 0.0f;
    const auto response = recognize(ImageSource::from_path((dir_.path() / "missing.png").string()), options);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().to_string(), "Preprocess error: minHeight is invalid");
    EXPECT_TRUE(fake_.images.empty());
}

TEST_F(RecognizeCall, ReportsImageFailuresWithoutRunningThePass) {
    const Bytes png = small_png();
    Bytes truncated_jpeg = testing::solid_rgb_jpeg(64, 64, 10, 200, 30);
    // Halving the JPEG cuts off its end, so the decoder reports a premature end.
    truncated_jpeg.resize(truncated_jpeg.size() / 2);
    // The header claims 100000 by 100000 RGB but carries only a two-byte IDAT. The expected
    // "Memory limit exceeded" comes from the declared size, not from decoded data.
    Bytes huge_png = testing::png_header(100000, 100000, 8, PNG_COLOR_TYPE_RGB);
    const Bytes idat = testing::png_chunk("IDAT", {0x78, 0x9c});
    huge_png.insert(huge_png.end(), idat.begin(), idat.end());

    struct Case {
        const char* name;
        ImageSource source;
        std::string message;
    };
    // For paths the extension picks the decoder, so a PNG named anim.gif still reports Gif
    // unsupported. For bytes the content decides, so the GIF89a signature does.
    const Case cases[] = {
        {"missing file", ImageSource::from_path((dir_.path() / "gone.gif").string()),
         "No such file or directory (os error 2)"},
        {"gif file", ImageSource::from_path(dir_.write("anim.gif", png)), "The image format Gif is not supported"},
        {"unknown extension", ImageSource::from_path(dir_.write("scan.xyz", png)),
         "The file extension `.\"xyz\"` was not recognized as an image format"},
        {"no extension", ImageSource::from_path(dir_.write("image.", png)), "The image format could not be determined"},
        {"truncated PNG", ImageSource::from_path(dir_.write("cut.png", Bytes(png.begin(), png.begin() + 30))),
         "Format error decoding Png: unexpected end of file"},
        {"truncated JPEG", ImageSource::from_path(dir_.write("cut.jpg", truncated_jpeg)),
         "Format error decoding Jpeg: Premature end of JPEG file"},
        {"over the budget", ImageSource::from_bytes(huge_png), "Memory limit exceeded"},
        {"GIF89a bytes", ImageSource::from_bytes({'G', 'I', 'F', '8', '9', 'a', 0, 0}),
         "The image format Gif is not supported"},
        {"empty bytes", ImageSource::from_bytes({}), "The image format could not be determined"},
    };
    for (const Case& c : cases) {
        const auto response = recognize(c.source);
        ASSERT_FALSE(response) << c.name;
        // Each message must come back wrapped exactly as OcrError::image.
        EXPECT_EQ(response.error(), OcrError::image(c.message)) << c.name;
    }
    // No case reached the pass.
    EXPECT_TRUE(fake_.images.empty());
}

TEST_F(RecognizeCall, APngNamedJpgIsAJpegErrorButDecodesAsBytes) {
    const Bytes png = small_png();
    const auto as_file = recognize(ImageSource::from_path(dir_.write("photo.jpg", png)));
    ASSERT_FALSE(as_file);
    // Only the prefix is pinned, since rfind at position 0 tests starts-with; the rest of the JPEG
    // decoder's message is left free.
    EXPECT_EQ(as_file.error().to_string().rfind("Image processing error: Format error decoding Jpeg: ", 0), 0u)
        << as_file.error().to_string();

    // The same bytes from memory are recognised by their content and decode to the original Rgb8
    // pixels.
    ASSERT_TRUE(recognize(ImageSource::from_bytes(png)));
    ASSERT_EQ(fake_.images.size(), 1u);
    EXPECT_EQ(fake_.images[0].format, PixelFormat::Rgb8);
    EXPECT_EQ(fake_.images[0].data, (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST_F(RecognizeCall, HandsThePassTheFilesOwnColourType) {
    // A 16-bit grey image 1 wide and 2 high under an upper-case .PNG extension; the pass receives
    // it as L16, not converted to RGB.
    const Bytes grey16 = testing::encode_png(
        {.width = 1, .height = 2, .color_type = PNG_COLOR_TYPE_GRAY, .bit_depth = 16, .rows = {0, 1, 0, 2}});
    ASSERT_TRUE(recognize(ImageSource::from_path(dir_.write("deep.PNG", grey16))));
    ASSERT_EQ(fake_.images.size(), 1u);
    EXPECT_EQ(fake_.images[0].format, PixelFormat::L16);
    EXPECT_EQ(fake_.images[0].height, 2u);
}

TEST_F(RecognizeCall, ReturnsThePassErrorUnchanged) {
    // Calls recognize_with directly to supply a pass that always fails.
    const ImagePass failing = [](OcrEngine&, const Image&, const OcrOptions&) -> Result<OcrOutput, OcrError> {
        return Err(OcrError(MnnError{MnnError::Kind::SessionRun, "Error code: 3"}));
    };
    const auto response = recognize_with(engine_, ImageSource::from_bytes(small_png()), OcrOptions{}, failing);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().debug_string(), "Mnn(SessionRun(\"Error code: 3\"))");
}

TEST_F(RecognizeCall, LaysTheOutputOutAsAsked) {
    using testing::rect;
    // The records are given right to left; "hello" ends at x 50 and "world" starts at 54.
    fake_.output = testing::output_of({{rect(54, 0, 40, 10), "world"}, {rect(0, 0, 50, 10), "hello"}});
    // One word-box list per record, in record order: "world" whole, and "hello" split into "hel"
    // and "lo".
    fake_.output.word_boxes = {{WordBox{"world", 0.9f, rect(54, 0, 40, 10)}},
                               {WordBox{"hel", 0.9f, rect(0, 0, 30, 10)}, WordBox{"lo", 0.9f, rect(31, 0, 19, 10)}}};
    const ImageSource source = ImageSource::from_bytes(small_png());

    OcrOptions options;
    const auto lines = recognize(source, options);
    ASSERT_TRUE(lines && lines->is_lines());
    ASSERT_EQ(lines->lines().size(), 1u);
    // Lines joins the row left to right with one space.
    EXPECT_EQ(lines->lines()[0].text, "hello world");

    options.output = OutputKind::Words;
    const auto words = recognize(source, options);
    ASSERT_TRUE(words && words->is_lines());
    std::vector<std::string> texts;
    for (const TextLine& line : words->lines()) texts.push_back(line.text);
    // Words returns the word boxes in reading order, not the record texts.
    EXPECT_EQ(texts, (std::vector<std::string>{"hel", "lo", "world"}));

    options.output = OutputKind::Text;
    const auto text = recognize(source, options);
    ASSERT_TRUE(text && !text->is_lines());
    // Text ends its only line with a newline.
    EXPECT_EQ(text->text(), "hello world\n");
}

} // namespace
} // namespace vorx
