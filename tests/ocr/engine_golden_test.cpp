// The library end to end on the real models: the golden invoice page, as PNG and as JPEG,
// recognised into rows, word groups and one page text; and engine construction with the MNN
// model runner.
#include "ocr/engine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "fixture_images.hpp"
#include "image/decode/load_image.hpp"

namespace vorx {
namespace {

// Runs the whole engine on the real model files against one 736 by 736 page and compares the
// result with the hand-measured kRows table. The GoldenPage tests share one engine that is created
// before the first test and deleted after the last. The page goes in as a PNG path, as a JPEG
// re-encoded from its decoded pixels, and as raw bytes, with Lines, Words and Text output kinds.
// expect_golden_rows checks each row's text, score and frame within a tolerance, and folded_lines
// evens out the spacing of the Text output before it is compared. EngineCreate builds engines
// outside the fixture to pin the exact error of each broken configuration and the parts a good one
// loads.
const std::string kModels = VORX_MODELS_DIR;
const std::string kPage = std::string(VORX_TEST_DATA_DIR) + "/det_736x736_text.png";

// Only the three paths are set here and every other field keeps OcrConfig::create's default, so
// the error tests change a copy of one field at a time.
OcrConfig golden_config() {
    return OcrConfig::create(kModels + "/det.mnn", kModels + "/rec.mnn", kModels + "/ppocr_keys_v1.txt");
}

struct ExpectedRow {
    std::string text;
    Frame frame;  // width, height, top, left, as drawn on the 736 x 736 page
};

// expect_golden_rows matches rows by index, so this order is the order the engine must return.
// Every frame is an axis-aligned box, which is why the rotated row is 93 pixels high.
const ExpectedRow kRows[] = {
    {"INVOICE No. 2024-0815", {545, 41, 41.5, 37.5}},
    {"Date: 14 March 2024", {301, 32, 119.5, 37.5}},
    {"Customer: ACME Trading Co., Ltd.", {473, 32, 169.5, 38.5}},
    {"商品名称 数量 金额", {346, 45, 240, 34}},
    {"笔记本电脑 1 5999.00", {354, 39, 301.5, 35.5}},
    {"无线鼠标 2 128.50", {334.75, 38, 352.25, 35.25}},
    {"Total: 6255.00 CNY", {361, 36, 422, 36.7}},
    {"Thank you for your business!", {355, 32, 518.5, 37.5}},
    {"Rotated 12 degrees", {302, 93, 578, 332.5}},
    {"small print 8pt", {110, 23, 696.5, 476.5}},
};

// Removes every space, so "Total: 6255.00 CNY" becomes "Total:6255.00CNY" and differences in how
// the row was split into boxes no longer count.
std::string without_spaces(std::string text) {
    std::erase(text, ' ');
    return text;
}

// Every row's text, a confident score, and its frame within `tolerance` pixels. The spaces of a
// row text come from how the detector splits the row into boxes; `exact_spacing` checks them too.
void expect_golden_rows(const std::vector<TextLine>& rows, float tolerance, bool exact_spacing) {
    // ASSERT stops the test on a wrong count before kRows is indexed past its end.
    ASSERT_EQ(rows.size(), std::size(kRows));
    for (size_t i = 0; i < rows.size(); ++i) {
        const TextLine& row = rows[i];
        const ExpectedRow& expected = kRows[i];
        if (exact_spacing) {
            EXPECT_EQ(row.text, expected.text) << "row " << i;
        } else {
            EXPECT_EQ(without_spaces(row.text), without_spaces(expected.text)) << "row " << i;
        }
        // The score must lie in [0.9, 1].
        EXPECT_GE(row.score, 0.9f) << row.text;
        EXPECT_LE(row.score, 1.0f) << row.text;
        EXPECT_NEAR(row.frame.left, expected.frame.left, tolerance) << row.text;
        EXPECT_NEAR(row.frame.top, expected.frame.top, tolerance) << row.text;
        EXPECT_NEAR(row.frame.width, expected.frame.width, tolerance) << row.text;
        EXPECT_NEAR(row.frame.height, expected.frame.height, tolerance) << row.text;
        // box_points must equal the frame's rectangle exactly, with corners in the order top-left,
        // top-right, bottom-right, bottom-left.
        const Frame& f = row.frame;
        EXPECT_EQ(row.box_points, (Quad{Point{f.left, f.top}, Point{f.left + f.width, f.top},
                                        Point{f.left + f.width, f.top + f.height}, Point{f.left, f.top + f.height}}));
    }
}

// Each line of `text` with its runs of spaces folded to one and its ends trimmed.
std::vector<std::string> folded_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline keeps an empty line as an empty string, which the Text test depends on for its blank
    // lines. A trailing newline adds no extra element.
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string folded;
        // The >> operator skips any run of whitespace, so "  Date:   14 " folds to "Date: 14".
        for (std::string word; words >> word;) folded += (folded.empty() ? "" : " ") + word;
        lines.push_back(folded);
    }
    return lines;
}

class GoldenPage : public ::testing::Test {
protected:
    // One engine for the suite: loading and the first runs are the slow part.
    static void SetUpTestSuite() { engine_ = new Result<OcrEngine, OcrError>(OcrEngine::create(golden_config())); }
    static void TearDownTestSuite() {
        delete engine_;
        engine_ = nullptr;
    }

    Result<OcrResponse, OcrError> recognize(const ImageSource& source, OutputKind kind) {
        // This uses EXPECT because the helper returns a value. On a failed engine it passes the
        // creation error on, so the caller's ASSERT on the response fails too.
        EXPECT_TRUE(*engine_) << engine_->error().debug_string();
        if (!*engine_) return Err(engine_->error());
        OcrOptions options;
        options.output = kind;
        return (*engine_)->recognize(source, options);
    }

    // Shared by every GoldenPage test and null outside the suite's lifetime.
    static Result<OcrEngine, OcrError>* engine_;
};

Result<OcrEngine, OcrError>* GoldenPage::engine_ = nullptr;

TEST_F(GoldenPage, PngPageGivesTheTenRows) {
    const auto response = recognize(ImageSource::from_path(kPage), OutputKind::Lines);
    ASSERT_TRUE(response) << response.error().debug_string();
    ASSERT_TRUE(response->is_lines());
    // The PNG must match within 3 pixels, with the spacing of each row exact.
    expect_golden_rows(response->lines(), 3.0f, true);
}

TEST_F(GoldenPage, JpegRenderingGivesTheSameRows) {
    // Decodes the golden PNG and checks the format is Rgb8 before its raw data is handed to
    // encode_jpeg.
    const auto page = load_image_file(kPage);
    ASSERT_TRUE(page) << page.error().message;
    ASSERT_EQ(page->format, PixelFormat::Rgb8);
    const testing::TempDir dir;
    const std::string path =
        dir.write("page.jpg", testing::encode_jpeg({.width = page->width, .height = page->height, .pixels = page->data}));

    const auto response = recognize(ImageSource::from_path(path), OutputKind::Lines);
    ASSERT_TRUE(response) << response.error().debug_string();
    // The JPEG gets a looser 4 pixel tolerance, and spaces are ignored, because the lossy copy may
    // split rows into boxes differently.
    expect_golden_rows(response->lines(), 4.0f, false);
}

TEST_F(GoldenPage, WordsComeAsGroupsInReadingOrder) {
    // Reads the file into memory so the from_bytes path is covered as well as from_path.
    std::ifstream file(kPage, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const auto response = recognize(ImageSource::from_bytes(bytes), OutputKind::Words);
    ASSERT_TRUE(response) << response.error().debug_string();
    ASSERT_TRUE(response->is_lines());
    const std::vector<TextLine>& words = response->lines();

    const std::vector<std::string> first{"INVOICE", "No.", "2024-0815", "Date:", "14", "March", "2024", "Customer:"};
    // Requires at least one word beyond the eight listed, which also keeps first[i] in range.
    ASSERT_GT(words.size(), first.size());
    std::string all;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i < first.size()) {
            EXPECT_EQ(words[i].text, first[i]);
        }
        // Every word group must lie within the page's 736 pixel width.
        EXPECT_GE(words[i].frame.left, 0.0f) << words[i].text;
        EXPECT_LE(words[i].frame.left + words[i].frame.width, 736.0f) << words[i].text;
        all += words[i].text;
    }
    // Every character of the rows comes back in exactly one word group.
    std::string row_chars;
    for (const ExpectedRow& row : kRows) row_chars += without_spaces(row.text);
    // Sorting both strings compares byte multisets, so order is ignored but counts must agree.
    // Multibyte UTF-8 characters are compared through their bytes.
    std::sort(all.begin(), all.end());
    std::sort(row_chars.begin(), row_chars.end());
    EXPECT_EQ(all, row_chars);
}

TEST_F(GoldenPage, TextPlacesTheLinesOnThePage) {
    const auto response = recognize(ImageSource::from_path(kPage), OutputKind::Text);
    ASSERT_TRUE(response) << response.error().debug_string();
    // The Text kind returns one string, not lines.
    ASSERT_FALSE(response->is_lines());
    const std::string& text = response->text();
    // The empty strings are blank lines that the text output places between rows.
    EXPECT_EQ(folded_lines(text), (std::vector<std::string>{"INVOICE No. 2024-0815", "Date: 14 March 2024",
                                                            "Customer: ACME Trading Co., Ltd.", "商品名称 数量 金额",
                                                            "笔记本电脑 1 5999.00", "无线鼠标 2 128.50",
                                                            "Total: 6255.00 CNY", "", "Thank you for your business!", "",
                                                            "Rotated 12 degrees", "small print 8pt"}));
    // The right-hand texts are indented, the left-hand ones are not.
    EXPECT_EQ(text.rfind("INVOICE", 0), 0u);
    // A newline followed by ten spaces shows that at least one line begins indented.
    EXPECT_NE(text.find("\n          "), std::string::npos) << text;
}

// A plain TEST without the fixture, so it builds its own engines from each configuration.
TEST(EngineCreate, ReportsModelAndDictionaryFailures) {
    struct Case {
        const char* name;
        OcrConfig config;
        std::string debug;
    };
    OcrConfig no_detection = golden_config();
    // With the detection path emptied, creation fails at interpreter creation, while the other
    // paths stay valid.
    no_detection.det.model_path.clear();
    OcrConfig no_dictionary = golden_config();
    no_dictionary.rec.rec_keys_path = kModels + "/missing_keys.txt";
    OcrConfig no_classifier = golden_config();
    // Only an optional document classifier with a missing file is added, yet creation fails, so
    // the classifier is loaded during create.
    no_classifier.doc_orientation = OrientationClassifierConfig{kModels + "/missing_cls.mnn", 224, 224, 0.5f};
    // The debug strings are compared exactly, including the operating system's text for the
    // missing file.
    const Case cases[] = {
        {"empty detection path", no_detection, "Mnn(InterpreterCreation(\"Failed to create interpreter\"))"},
        {"missing dictionary", no_dictionary,
         "Preprocess(\"failed to open rec_keys_path: No such file or directory (os error 2)\")"},
        {"missing document classifier", no_classifier, "Mnn(InterpreterCreation(\"Failed to create interpreter\"))"},
    };
    // Each case is built independently, and ASSERT stops the test at the first configuration that
    // wrongly succeeds.
    for (const Case& c : cases) {
        const auto engine = OcrEngine::create(c.config);
        ASSERT_FALSE(engine) << c.name;
        EXPECT_EQ(engine.error().debug_string(), c.debug) << c.name;
    }

    OcrConfig with_classifier = golden_config();
    // The later check of input_width == 192 shows that the second number is the width.
    with_classifier.textline_orientation = TextlineOrientationConfig{kModels + "/cls.mnn", 48, 192, 0.9f};
    const auto engine = OcrEngine::create(with_classifier);
    ASSERT_TRUE(engine) << engine.error().debug_string();
    // Pins the dictionary loaded from the keys file: its entry count and its first and last
    // entries.
    EXPECT_EQ(engine->recognizer.dictionary.size(), 6625u);
    EXPECT_EQ(engine->recognizer.dictionary.front(), "blank");
    EXPECT_EQ(engine->recognizer.dictionary.back(), " ");
    // The document classifier stays empty because golden_config never sets it.
    EXPECT_FALSE(engine->doc_orientation);
    ASSERT_TRUE(engine->textline_orientation);
    EXPECT_EQ(engine->textline_orientation->config.input_width, 192);
}

} // namespace
} // namespace vorx
