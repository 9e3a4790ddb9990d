// The per-image pass on the real detection, recognition and orientation models.
#include "pipeline/image_pass.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/model_runner.hpp"
#include "image/decode/load_image.hpp"
#include "image/ops.hpp"

namespace vorx {
namespace {

using ::testing::Contains;
using ::testing::Not;

const std::string kModels = VORX_MODELS_DIR;

// On a load error this records a non-fatal failure and returns null, so the test keeps running and
// fails later at its checks instead of aborting here.
std::unique_ptr<Model> load_model(const std::string& name) {
    auto runner = ModelRunner::load(kModels + "/" + name);
    if (!runner) ADD_FAILURE() << name << ": " << runner.error().to_string();
    return runner ? std::unique_ptr<Model>(std::move(*runner)) : nullptr;
}

// "blank", the dictionary file's lines, " ".
std::vector<std::string> read_dictionary() {
    // A missing file reads as empty text, which yields just "blank" and " ".
    std::ifstream file(kModels + "/ppocr_keys_v1.txt", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<std::string> entries{"blank"};
    size_t start = 0;
    // The test is <= rather than < so that a last line without a newline is still read.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // A trailing '\r' is dropped only from lines that end in '\n'.
        if (end < text.size() && !line.empty() && line.back() == '\r') line.pop_back();
        // The empty piece after a final newline is skipped, while empty lines inside the file are
        // kept. For example, "a\r\nb\n" gives "blank", "a", "b", " ".
        if (end < text.size() || !line.empty()) entries.push_back(std::move(line));
        start = end + 1;
    }
    entries.push_back(" ");
    return entries;
}

// Only detection and recognition are loaded here; the orientation test adds its classifier itself.
OcrEngine real_engine() {
    OcrEngine engine;
    engine.det_runner = load_model("det.mnn");
    engine.recognizer.dictionary = read_dictionary();
    engine.recognizer.runner = load_model("rec.mnn");
    return engine;
}

Image golden_page() {
    auto image = load_image_file(VORX_TEST_DATA_DIR "/det_736x736_text.png");
    if (!image) ADD_FAILURE() << "cannot load the golden page";
    // On a load error this returns an empty Image, after recording the failure.
    return image ? std::move(*image) : Image{};
}

// The rendered lines of the golden page, top to bottom, with runs of spaces written as one.
const std::vector<std::string> kGoldenLines{
    "INVOICE No. 2024-0815",
    "Date: 14 March 2024",
    "Customer: ACME Trading Co., Ltd.",
    "\u5546\u54c1\u540d\u79f0 \u6570\u91cf \u91d1\u989d",
    "\u7b14\u8bb0\u672c\u7535\u8111 1 5999.00",
    "\u65e0\u7ebf\u9f20\u6807 2 128.50",
    "Total: 6255.00 CNY",
    "Thank you for your business!",
    "Rotated 12 degrees",
    "small print 8pt",
};

float centre_y(const Box& box) { return (box[0].y + box[1].y + box[2].y + box[3].y) / 4.0f; }
// The mean of the left and right side lengths, taking corners 0 and 1 to be above corners 3 and 2.
float height_of(const Box& box) { return (box[3].y - box[0].y + box[2].y - box[1].y) / 2.0f; }

// Regions whose centres lie within half a height of each other form one line; the lines in
// the order of their first region, each region joined left to right by one space.
std::vector<std::string> join_lines(const OcrOutput& out) {
    // Each region joins the first earlier line whose first region is close enough. It is compared
    // with that region alone, not with the line as a whole. For example, with a first region of
    // height 20 centred at y 100, a region centred at 108 joins its line, but one centred at 111
    // starts a new line.
    std::vector<std::vector<size_t>> lines;
    for (size_t i = 0; i < out.boxes.size(); ++i) {
        bool placed = false;
        for (auto& line : lines) {
            const Box& first = out.boxes[line.front()];
            if (std::fabs(centre_y(first) - centre_y(out.boxes[i])) < height_of(first) / 2.0f) {
                line.push_back(i);
                placed = true;
                break;
            }
        }
        if (!placed) lines.push_back({i});
    }
    std::vector<std::string> texts;
    for (auto& line : lines) {
        // Within a line, regions are put in the order of the x of their first corner.
        std::sort(line.begin(), line.end(), [&](size_t a, size_t b) { return out.boxes[a][0].x < out.boxes[b][0].x; });
        std::string text;
        for (size_t i : line) text += (text.empty() ? "" : " ") + out.texts[i];
        texts.push_back(std::move(text));
    }
    return texts;
}

TEST(ProcessImageWithModels, ReadsTheGoldenPageInReadingOrder) {
    OcrEngine engine = real_engine();
    const auto out = process_image(engine, golden_page(), OcrOptions{});
    ASSERT_TRUE(out.ok()) << out.error().to_string();
    EXPECT_EQ(join_lines(*out), kGoldenLines);

    // Scores and texts are parallel to boxes, and every corner must lie on the 736 x 736 page.
    for (size_t i = 0; i < out->boxes.size(); ++i) {
        EXPECT_GE(out->scores[i], 0.9f) << out->texts[i];
        for (const Point& corner : out->boxes[i]) {
            EXPECT_GE(corner.x, 0.0f);
            EXPECT_LE(corner.x, 736.0f);
            EXPECT_GE(corner.y, 0.0f);
            EXPECT_LE(corner.y, 736.0f);
        }
        if (i > 0) {
            // Both y values are truncated to whole pixels, so boxes that start in the same pixel
            // row may come in either order.
            EXPECT_LE(static_cast<int>(out->boxes[i - 1][0].y), static_cast<int>(out->boxes[i][0].y));
        }
    }
    // The date line sits at x 40 .. 335, y 125 .. 148 of the page.
    const auto date = std::find(out->texts.begin(), out->texts.end(), "Date: 14 March 2024");
    ASSERT_NE(date, out->texts.end());
    // The iterator distance into texts is also the index of the matching box.
    const Box& box = out->boxes[static_cast<size_t>(date - out->texts.begin())];
    EXPECT_LT(box[0].x, 40.0f);
    EXPECT_LT(box[0].y, 125.0f);
    EXPECT_GT(box[2].x, 335.0f);
    EXPECT_GT(box[2].y, 148.0f);
    // The tilted line's box rises to the right.
    const Box& tilted = out->boxes[out->boxes.size() - 2];
    // Corner 1 must sit more than 40 pixels above corner 0.
    EXPECT_LT(tilted[1].y, tilted[0].y - 40.0f);
}

// Rows 100 .. 214 of the golden page (the date and customer lines), with the date line's
// region x 20 .. 359, y 112 .. 158 turned upside down in place.
Image page_with_upside_down_line() {
    const Image golden = golden_page();
    Image page{golden.width, 115, golden.format, {}};
    const size_t stride = golden.row_bytes();
    const size_t px = pixel_bytes(golden.format);
    // This copies golden rows 100 .. 214, so page row y is golden row y + 100.
    page.data.assign(golden.data.begin() + 100 * stride, golden.data.begin() + 215 * stride);
    // Pixels are read from this untouched copy, because reading from the page would pick up pixels
    // already swapped.
    const Image original = page;
    for (size_t y = 12; y <= 58; ++y) {
        for (size_t x = 20; x <= 359; ++x) {
            // Both axes are mirrored inside the region: page (x, y) takes the pixel at (379 - x,
            // 70 - y). For example, (20, 12) comes from (359, 58), and the centre stays in place.
            const size_t from = (58 + 12 - y) * stride + (359 + 20 - x) * px;
            std::copy_n(original.data.begin() + static_cast<std::ptrdiff_t>(from), px,
                        page.data.begin() + static_cast<std::ptrdiff_t>(y * stride + x * px));
        }
    }
    return page;
}

TEST(ProcessImageWithModels, TextLineOrientationReadsAnUpsideDownLine) {
    OcrEngine engine = real_engine();
    OrientationClassifier classifier;
    classifier.config = OrientationClassifierConfig{kModels + "/cls.mnn", 48, 192, 0.9f};
    classifier.runner = load_model("cls.mnn");
    engine.textline_orientation = std::move(classifier);
    const Image page = page_with_upside_down_line();

    OcrOptions options;
    options.detection = DetectionOverrides{};
    options.detection->limit_type = "max";  // the page at its own size
    const auto unturned = process_image(engine, page, options);
    ASSERT_TRUE(unturned.ok()) << unturned.error().to_string();
    // Without the orientation stage, the upside-down date is not read as its text.
    EXPECT_THAT(unturned->texts, Not(Contains("Date: 14 March 2024")));

    // This reuses the same engine and page; only the switch changes between the two passes.
    options.use_textline_orientation = true;
    const auto out = process_image(engine, page, options);
    ASSERT_TRUE(out.ok()) << out.error().to_string();
    EXPECT_EQ(out->texts, (std::vector<std::string>{"Date: 14 March 2024", "Customer: ACME Trading Co., Ltd."}));
}

} // namespace
} // namespace vorx
