// The per-image pass with fake detection, recognition and orientation models.
#include "pipeline/image_pass.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "image/ops.hpp"
#include "scripted_model.hpp"

namespace vorx {
namespace {

using test::make_array;
using test::ScriptedModel;

// Map pixels [x0, x1] x [y0, y1] set to probability 1.
struct Block {
    size_t x0, y0, x1, y1;
};

// A detection model that answers every run with a map of `width` x `height` holding `blocks`.
ScriptedModel::Script det_map(size_t width, size_t height, std::vector<Block> blocks) {
    return [=](const NdArray&) {
        std::vector<float> map(width * height, 0.0f);
        for (const Block& b : blocks) {
            for (size_t y = b.y0; y <= b.y1; ++y) {
                for (size_t x = b.x0; x <= b.x1; ++x) map[y * width + x] = 1.0f;
            }
        }
        return make_array({1, 1, height, width}, std::move(map));
    };
}

constexpr size_t kSteps = 3;
constexpr size_t kClasses = 12;

// Per batch row, the (class, value) of its steps; missing steps and rows are blank.
using RowScript = std::vector<std::vector<std::pair<size_t, float>>>;

ScriptedModel::Script rec_rows(RowScript rows) {
    return [rows](const NdArray& input) {
        const size_t n = input.dim(0);
        std::vector<float> out(n * kSteps * kClasses, 0.0f);
        for (size_t b = 0; b < n; ++b) {
            for (size_t t = 0; t < kSteps; ++t) {
                float* step = out.data() + (b * kSteps + t) * kClasses;
                if (b < rows.size() && t < rows[b].size()) {
                    std::fill(step, step + kClasses, std::numeric_limits<float>::lowest());
                    step[rows[b][t].first] = rows[b][t].second;
                } else {
                    step[0] = 0.5f;  // blank
                }
            }
        }
        return make_array({n, kSteps, kClasses}, std::move(out));
    };
}

// A classifier answering with fixed scores, or with an error when `scores` is empty.
ScriptedModel::Script class_scores(std::vector<float> scores) {
    return [scores](const NdArray&) -> Result<NdArray, OcrError> {
        if (scores.empty()) return Err(OcrError::output("classifier failed"));
        return make_array({1, scores.size()}, scores);
    };
}

struct Pass {
    OcrEngine engine;
    ScriptedModel* det = nullptr;
    ScriptedModel* rec = nullptr;
    ScriptedModel* doc = nullptr;
    ScriptedModel* line = nullptr;

    Pass(ScriptedModel::Script det_script, ScriptedModel::Script rec_script) {
        engine.det.limit_side_len = 32;  // keeps the detection input at the page's own size
        det = install(engine.det_runner, std::move(det_script));
        engine.recognizer.dictionary = {"blank", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", " "};
        rec = install(engine.recognizer.runner, std::move(rec_script));
    }

    void add_doc_orientation(ScriptedModel::Script script, float threshold) {
        engine.doc_orientation = classifier(threshold);
        doc = install(engine.doc_orientation->runner, std::move(script));
    }
    void add_textline_orientation(ScriptedModel::Script script, float threshold) {
        engine.textline_orientation = classifier(threshold);
        line = install(engine.textline_orientation->runner, std::move(script));
    }

private:
    static ScriptedModel* install(std::unique_ptr<Model>& slot, ScriptedModel::Script script) {
        auto model = std::make_unique<ScriptedModel>(std::move(script));
        ScriptedModel* raw = model.get();
        slot = std::move(model);
        return raw;
    }
    static OrientationClassifier classifier(float threshold) {
        OrientationClassifier c;
        c.config.input_width = 8;
        c.config.input_height = 4;
        c.config.threshold = threshold;
        return c;
    }
};

// Three wide blocks on a 300 x 100 map (the page's own size), in reading order and in order
// of width, so that batch row k belongs to region k.
const std::vector<Block> kThreeLines{{10, 10, 49, 19}, {10, 40, 89, 49}, {10, 70, 129, 79}};

Image page_300x100() { return test::solid_rgb(300, 100, 230, 230, 230); }

TEST(ProcessImage, NoBoxEndsThePassBeforeRecognition) {
    Pass p(det_map(300, 100, {}), rec_rows({}));
    const auto out = process_image(p.engine, page_300x100(), OcrOptions{});
    ASSERT_TRUE(out.ok()) << out.error().to_string();
    EXPECT_TRUE(out->boxes.empty());
    EXPECT_TRUE(out->texts.empty());
    EXPECT_TRUE(out->scores.empty());
    EXPECT_TRUE(out->word_boxes.empty());
    EXPECT_EQ(out->det_seconds, 0.0);
    EXPECT_EQ(out->rec_seconds, 0.0);
    EXPECT_EQ(p.det->inputs.size(), 1u);
    EXPECT_TRUE(p.rec->inputs.empty());
}

TEST(ProcessImage, DefaultOptionsGiveRegionsInReadingOrderWithoutWords) {
    Pass p(det_map(300, 100, kThreeLines), rec_rows({{{1, 0.9f}}, {{2, 0.8f}, {3, 0.6f}}, {{4, 0.7f}}}));
    p.engine.pipeline.line_y_threshold = 0.25f;
    const auto out = process_image(p.engine, page_300x100(), OcrOptions{});
    ASSERT_TRUE(out.ok()) << out.error().to_string();
    EXPECT_EQ(out->texts, (std::vector<std::string>{"0", "12", "3"}));
    EXPECT_FLOAT_EQ(out->scores[1], 0.7f);
    ASSERT_EQ(out->boxes.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Each box encloses its block (unclipped outward), inside the page.
        const Block& b = kThreeLines[i];
        EXPECT_LT(out->boxes[i][0].x, static_cast<float>(b.x0));
        EXPECT_LT(out->boxes[i][0].y, static_cast<float>(b.y0));
        EXPECT_GT(out->boxes[i][2].x, static_cast<float>(b.x1));
        EXPECT_GT(out->boxes[i][2].y, static_cast<float>(b.y1));
    }
    ASSERT_EQ(out->word_boxes.size(), 3u);
    for (const auto& words : out->word_boxes) EXPECT_TRUE(words.empty());
    EXPECT_EQ(out->line_y_threshold, 0.25f);
    EXPECT_EQ(out->doc_orientation_class, 255);
    EXPECT_EQ(out->doc_orientation_seconds, 0.0);
    EXPECT_FALSE(out->rotated_image.has_value());
    EXPECT_GE(out->det_seconds, 0.0);
    ASSERT_EQ(p.rec->inputs.size(), 1u);
    EXPECT_EQ(p.rec->inputs[0].dim(0), 3u);
}

TEST(ProcessImage, TextScoreFilterKeepsEqualAndNanScores) {
    const float huge = std::numeric_limits<float>::infinity();
    // Row 2: +inf and a value so low that its rounding gives -inf: the mean is NaN.
    Pass p(det_map(300, 100, kThreeLines), rec_rows({{{1, 0.5f}}, {{2, 0.4f}}, {{3, huge}, {4, -3e38f}}}));
    OcrOptions options;
    options.text_score = 0.5f;
    const auto out = process_image(p.engine, page_300x100(), options);
    ASSERT_TRUE(out.ok()) << out.error().to_string();
    ASSERT_EQ(out->texts, (std::vector<std::string>{"0", "23"}));
    EXPECT_EQ(out->scores[0], 0.5f);
    EXPECT_TRUE(std::isnan(out->scores[1]));
    EXPECT_EQ(out->boxes.size(), 2u);
    EXPECT_EQ(out->word_boxes.size(), 2u);
}

TEST(ProcessImage, RegionsWithoutAnOutputRowScoreZeroAndAreFiltered) {
    Pass p(det_map(300, 100, kThreeLines), [](const NdArray&) {
        std::vector<float> row(kSteps * kClasses, 0.0f);
        row[1] = 0.9f;
        return make_array({1, kSteps, kClasses}, std::move(row));
    });
    const auto out = process_image(p.engine, page_300x100(), OcrOptions{});
    ASSERT_TRUE(out.ok()) << out.error().to_string();
    EXPECT_EQ(out->texts, (std::vector<std::string>{"0"}));
}

TEST(ProcessImage, WordOutputBuildsWordBoxesOnRestoredBoxes) {
    Pass p(det_map(300, 100, {{10, 40, 89, 49}}), rec_rows({{{1, 0.9f}, {0, 0.9f}, {2, 0.8f}}}));
    OcrOptions options;
    options.output = OutputKind::Words;
    const auto out = process_image(p.engine, page_300x100(), options);
    ASSERT_TRUE(out.ok()) << out.error().to_string();
    ASSERT_EQ(out->texts, (std::vector<std::string>{"01"}));
    ASSERT_EQ(out->word_boxes.size(), 1u);
    ASSERT_EQ(out->word_boxes[0].size(), 1u);
    EXPECT_EQ(out->word_boxes[0][0].text, "01");
    EXPECT_FLOAT_EQ(out->word_boxes[0][0].score, (0.9f + 0.8f) / 2.0f);
    for (const Point& corner : out->word_boxes[0][0].points) {
        EXPECT_GE(corner.x, out->boxes[0][0].x - 1e-3f);
        EXPECT_LE(corner.x, out->boxes[0][1].x + 1e-3f);
    }
}

TEST(ProcessImage, BoxesAreRestoredThroughThePadding) {
    // A 400 x 40 page is ten times as wide as high: padded to 400 x 100 with 30 rows above.
    // The map is the padded page; the block's rows 45 .. 54 are input rows 15 .. 24.
    Pass p(det_map(400, 100, {{20, 45, 119, 54}}), rec_rows({{{1, 0.9f}}}));
    const auto out = process_image(p.engine, test::solid_rgb(400, 40, 9, 9, 9), OcrOptions{});
    ASSERT_TRUE(out.ok()) << out.error().to_string();
    ASSERT_EQ(out->boxes.size(), 1u);
    EXPECT_EQ(p.det->inputs.at(0).dim(2), 96u);  // 100 rows to a multiple of 32
    EXPECT_GT(out->boxes[0][0].y, 0.0f);
    EXPECT_LT(out->boxes[0][0].y, 15.0f);
    EXPECT_GT(out->boxes[0][2].y, 24.0f);
    EXPECT_LT(out->boxes[0][2].y, 40.0f);
}

TEST(ProcessImage, DocumentClassZeroBelowThresholdIsReportedAndNothingTurns) {
    Pass p(det_map(300, 100, kThreeLines), rec_rows({}));
    p.engine.pipeline.keep_rotated_image = true;
    // Four classes, class 0 with probability 0.4 (below the threshold).
    p.add_doc_orientation(class_scores({std::log(0.4f), std::log(0.3f), std::log(0.2f), std::log(0.1f)}), 0.5f);
    OcrOptions options;
    options.use_doc_orientation = true;
    const auto out = process_image(p.engine, page_300x100(), options);
    ASSERT_TRUE(out.ok()) << out.error().to_string();
    EXPECT_EQ(out->doc_orientation_class, 0);
    EXPECT_FALSE(out->rotated_image.has_value());
    EXPECT_GE(out->doc_orientation_seconds, 0.0);
    EXPECT_EQ(p.doc->inputs.size(), 1u);
}

TEST(ProcessImage, DocumentClassTwoBelowThresholdStillTurnsThePage) {
    Pass p(det_map(300, 100, {}), rec_rows({}));
    p.engine.pipeline.keep_rotated_image = true;
    p.add_doc_orientation(class_scores({std::log(0.25f), std::log(0.2f), std::log(0.3f), std::log(0.25f)}), 0.5f);
    OcrOptions options;
    options.use_doc_orientation = true;
    Image page = test::solid_rgb(300, 100, 0, 0, 0);
    page.data[0] = 255;  // top-left pixel
    const auto out = process_image(p.engine, page, options);
    ASSERT_TRUE(out.ok()) << out.error().to_string();
    EXPECT_EQ(out->doc_orientation_class, 255);
    ASSERT_TRUE(out->rotated_image.has_value());
    EXPECT_EQ(out->rotated_image->data, rotate180(page).data);
}

TEST(ProcessImage, QuarterTurnedPageClampsBoxesToTheTurnedPage) {
    // A 100 x 300 input turned by class 1 is a 300 x 100 page; a block near its right edge
    // must keep x beyond the input's width of 100.
    Pass p(det_map(300, 100, {{200, 40, 289, 59}}), rec_rows({{{1, 0.9f}}}));
    p.add_doc_orientation(class_scores({0.0f, 5.0f, 0.0f, 0.0f}), 0.5f);
    OcrOptions options;
    options.use_doc_orientation = true;
    const auto out = process_image(p.engine, test::solid_rgb(100, 300, 9, 9, 9), options);
    ASSERT_TRUE(out.ok()) << out.error().to_string();
    EXPECT_EQ(out->doc_orientation_class, 1);
    EXPECT_EQ(p.det->inputs.at(0).dim(3), 288u);  // the turned page is 300 wide
    ASSERT_EQ(out->boxes.size(), 1u);
    EXPECT_GT(out->boxes[0][1].x, 280.0f);
    EXPECT_LE(out->boxes[0][1].x, 300.0f);
}

TEST(ProcessImage, DocumentClassifierErrorEndsThePass) {
    Pass p(det_map(300, 100, kThreeLines), rec_rows({}));
    p.add_doc_orientation(class_scores({}), 0.5f);
    OcrOptions options;
    options.use_doc_orientation = true;
    const auto out = process_image(p.engine, page_300x100(), options);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error(), OcrError::output("classifier failed"));
    EXPECT_TRUE(p.det->inputs.empty());
}

TEST(ProcessImage, OrientationStagesNeedBothTheSwitchAndTheClassifier) {
    Pass p(det_map(300, 100, kThreeLines), rec_rows({}));
    p.add_doc_orientation(class_scores({0.0f, 0.0f, 9.0f, 0.0f}), 0.5f);
    p.add_textline_orientation(class_scores({0.0f, 9.0f}), 0.5f);
    const auto out = process_image(p.engine, page_300x100(), OcrOptions{});
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->doc_orientation_class, 255);
    EXPECT_TRUE(p.doc->inputs.empty());
    EXPECT_TRUE(p.line->inputs.empty());
}

// The blue plane at column 0, row 0 of batch row `p` of a recognition input.
float first_blue(const NdArray& input, size_t p) { return input.data()[p * 3 * input.dim(2) * input.dim(3)]; }

TEST(ProcessImage, TextLineOrientationTurnsSureUpsideDownCropsAndSwallowsFailures) {
    // The page is red left of x = 150 and blue right of it; both blocks straddle the border,
    // so an unturned crop starts red and a turned one starts blue.
    Image page = page_300x100();
    for (uint32_t y = 0; y < 100; ++y) {
        for (uint32_t x = 0; x < 300; ++x) {
            uint8_t* px = page.data.data() + (static_cast<size_t>(y) * 300 + x) * 3;
            px[0] = x < 150 ? 200 : 0;
            px[1] = 0;
            px[2] = x < 150 ? 0 : 200;
        }
    }
    Pass p(det_map(300, 100, {{110, 20, 189, 29}, {100, 60, 199, 69}}), rec_rows({{{1, 0.9f}}, {{2, 0.9f}}}));
    size_t calls = 0;
    p.add_textline_orientation(
        [&calls](const NdArray&) -> Result<NdArray, OcrError> {
            if (calls++ == 0) return Err(OcrError::output("classifier failed"));
            return make_array({1, 2}, {0.0f, 9.0f});  // class 2, sure
        },
        0.9f);
    OcrOptions options;
    options.use_textline_orientation = true;
    const auto out = process_image(p.engine, page, options);
    ASSERT_TRUE(out.ok()) << out.error().to_string();
    EXPECT_EQ(calls, 2u);
    EXPECT_EQ(out->texts, (std::vector<std::string>{"0", "1"}));
    const NdArray& rec_input = p.rec->inputs.at(0);
    EXPECT_EQ(first_blue(rec_input, 0), -1.0f);  // first crop: classifier failed, not turned
    EXPECT_GT(first_blue(rec_input, 1), 0.0f);   // second crop: turned, starts blue
}

TEST(ProcessImage, DetectionErrorsEndThePass) {
    Pass p([](const NdArray&) { return make_array({1, 4}, {0, 0, 0, 0}); }, rec_rows({}));
    const auto out = process_image(p.engine, page_300x100(), OcrOptions{});
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error(), OcrError::invalid_input_shape());
}

} // namespace
} // namespace vorx
