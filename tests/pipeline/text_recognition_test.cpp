// Batched recognition with a fake model: order, batches, the batch tensor and output checks.
#include "pipeline/text_recognition.hpp"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scripted_model.hpp"

namespace vorx {
namespace {

using test::make_array;
using test::ScriptedModel;

// "blank", "0" ... "9", " ".
std::vector<std::string> digit_dictionary() {
    // Index 0 is the blank, so digit k has class k + 1, and the twelve entries match kClasses.
    std::vector<std::string> d{"blank"};
    for (int i = 0; i < 10; ++i) d.push_back(std::to_string(i));
    d.push_back(" ");
    return d;
}

// Each fake output row holds four time steps of twelve class scores.
constexpr size_t kSteps = 4;
constexpr size_t kClasses = 12;

// Reads each batch row's red value at (0, 0) and answers with the digit (red / 10 - 1) at
// step 1, blanks elsewhere: a crop coloured 10 (k + 1) reads as "k". `extra_rows` appends rows.
ScriptedModel::Script digit_reader(size_t extra_rows = 0) {
    return [extra_rows](const NdArray& input) -> Result<NdArray, OcrError> {
        const size_t n = input.dim(0);
        const size_t plane = input.dim(2) * input.dim(3);
        // Rows beyond the batch are allocated too, so the output can be longer than the input.
        std::vector<float> out((n + extra_rows) * kSteps * kClasses, 0.0f);
        for (size_t b = 0; b < n + extra_rows; ++b) {
            float* row = out.data() + b * kSteps * kClasses;
            // Every step starts as a blank at 0.5, which the 0.9 digit at step 1 outranks.
            for (size_t t = 0; t < kSteps; ++t) row[t * kClasses] = 0.5f;
            if (b >= n) continue;
            // Plane 2 holds red because the tensor's planes run blue, green, red; the offset b * 3
            // * plane selects batch row b.
            const float v = input.data()[b * 3 * plane + 2 * plane];
            // Undoes the normalisation v = 2 (red / 255 - 0.5), and lround absorbs float error. A
            // crop of red 40 therefore reads back as 40 and gives class 4, the digit "3".
            const int red = static_cast<int>(std::lround((v / 2.0f + 0.5f) * 255.0f));
            const auto digit_class = static_cast<size_t>(red / 10);
            // The bound keeps a bright crop from writing past the row; a red of 0 gives class 0, a
            // blank scored 0.9.
            if (digit_class < kClasses) row[1 * kClasses + digit_class] = 0.9f;
        }
        return make_array({n + extra_rows, kSteps, kClasses}, std::move(out));
    };
}

// The fixture keeps a raw pointer to the model that the recognizer owns, so the pointer is valid
// only while the fixture lives. The recognizer config stays at its defaults.
struct Fixture {
    TextRecognizer recognizer;
    ScriptedModel* model = nullptr;

    explicit Fixture(ScriptedModel::Script script) {
        auto m = std::make_unique<ScriptedModel>(std::move(script));
        model = m.get();
        recognizer.dictionary = digit_dictionary();
        recognizer.runner = std::move(m);
    }
};

Image crop_for_digit(uint32_t width, uint32_t height, int digit) {
    const auto red = static_cast<uint8_t>(10 * (digit + 1));
    return test::solid_rgb(width, height, red, 0, 0);
}

// The sort key is width / height, with a zero height taken as 1. Equal keys keep their input
// order, so 1 comes before 4 and 0 before 3.
TEST(SortCropIndicesByRatio, AscendingAndStable) {
    const std::vector<Image> crops{test::solid_rgb(96, 48, 0, 0, 0), test::solid_rgb(48, 48, 0, 0, 0),
                                   test::solid_rgb(10, 0, 0, 0, 0), test::solid_rgb(48, 24, 0, 0, 0),
                                   test::solid_rgb(24, 24, 0, 0, 0)};
    // Ratios 2, 1, 10 (height 0 counts as 1), 2, 1.
    EXPECT_EQ(sort_crop_indices_by_ratio(crops), (std::vector<size_t>{1, 4, 0, 3, 2}));
}

// Crops run in order of width / height, but the results return in input order. Each score equals
// the 0.9 of the crop's single digit, and no segmentation is made without word output.
TEST(Recognize, SevenCropsRunInTwoBatchesAndComeBackInInputOrder) {
    Fixture f(digit_reader());
    const std::vector<uint32_t> widths{300, 100, 500, 50, 200, 150, 400};
    std::vector<Image> crops;
    for (size_t i = 0; i < widths.size(); ++i) crops.push_back(crop_for_digit(widths[i], 48, static_cast<int>(i)));

    const auto r = recognize(f.recognizer, crops, false);
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    EXPECT_EQ(r->texts, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6"}));
    for (float s : r->scores) EXPECT_FLOAT_EQ(s, 0.9f);
    for (const auto& seg : r->word_segmentation) EXPECT_FALSE(seg.has_value());

    ASSERT_EQ(f.model->inputs.size(), 2u);
    // The six narrowest (widest 400 / 48) and then the 500-wide crop alone.
    EXPECT_EQ(f.model->inputs[0].shape(), (std::vector<size_t>{6, 3, 48, 400}));
    EXPECT_EQ(f.model->inputs[1].shape(), (std::vector<size_t>{1, 3, 48, 500}));
}

// The value of batch row p, plane 0, row 0 at column x.
float tensor_at(const NdArray& t, size_t p, size_t x) { return t.data()[p * 3 * t.dim(2) * t.dim(3) + x]; }

// The 1000 x 50 crop, resized to height 48, is 960 columns wide and sets the batch width. The
// 480-wide white crop is 1.0 up to column 479 and zero-padded after it.
TEST(Recognize, BatchWidthFollowsTheWidestCropAndNarrowerCropsArePadded) {
    Fixture f(digit_reader());
    const std::vector<Image> crops{test::solid_rgb(1000, 50, 255, 255, 255), test::solid_rgb(480, 48, 255, 255, 255)};
    ASSERT_TRUE(recognize(f.recognizer, crops, false).ok());
    const NdArray& t = f.model->inputs.at(0);
    EXPECT_EQ(t.shape(), (std::vector<size_t>{2, 3, 48, 960}));
    // Position 0 is the 480 x 48 crop (ratio 10 before 20).
    EXPECT_EQ(tensor_at(t, 0, 479), 1.0f);
    EXPECT_EQ(tensor_at(t, 0, 480), 0.0f);
    EXPECT_EQ(tensor_at(t, 1, 959), 1.0f);
}

// The batch is never narrower than 320 columns. A 100 x 30 crop is resized to height 48, so it
// spans 100 × 48 / 30 = 160 columns before padding starts.
TEST(Recognize, ScaledWidthOfNarrowCrops) {
    struct Case {
        uint32_t w, h;
        size_t rw;
    };
    for (const Case& c : {Case{100, 48, 100}, Case{100, 30, 160}}) {
        Fixture f(digit_reader());
        const std::vector<Image> crops{test::solid_rgb(c.w, c.h, 255, 255, 255)};
        ASSERT_TRUE(recognize(f.recognizer, crops, false).ok());
        const NdArray& t = f.model->inputs.at(0);
        EXPECT_EQ(t.dim(3), 320u);
        EXPECT_EQ(tensor_at(t, 0, c.rw - 1), 1.0f) << c.w << "x" << c.h;
        EXPECT_EQ(tensor_at(t, 0, c.rw), 0.0f) << c.w << "x" << c.h;
    }
}

// Blue 51 lands in plane 0 as 2 (0.2 - 0.5) = -0.6, green 0 in plane 1 as -1 and red 255 in plane
// 2 as 1. Each plane is 48 × 320 because the batch is at its 320-column minimum.
TEST(Recognize, PlanesAreBlueGreenRedScaledToPlusMinusOne) {
    Fixture f(digit_reader());
    const std::vector<Image> crops{test::solid_rgb(48, 48, 255, 0, 51)};
    ASSERT_TRUE(recognize(f.recognizer, crops, false).ok());
    const NdArray& t = f.model->inputs.at(0);
    const size_t plane = 48 * 320;
    EXPECT_FLOAT_EQ(t.data()[0], 2.0f * (51.0f / 255.0f - 0.5f));
    EXPECT_EQ(t.data()[plane], -1.0f);
    EXPECT_EQ(t.data()[2 * plane], 1.0f);
}

// Two crops with the same ratio keep their input order in the batch, so crop 0 with red 80 sits at
// position 0 and its text "7" comes first.
TEST(Recognize, EqualRatiosKeepTheirBatchPositions) {
    Fixture f(digit_reader());
    const std::vector<Image> crops{crop_for_digit(96, 48, 7), crop_for_digit(96, 48, 3)};
    const auto r = recognize(f.recognizer, crops, false);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->texts, (std::vector<std::string>{"7", "3"}));
    const NdArray& t = f.model->inputs.at(0);
    const size_t red_plane = 2 * t.dim(2) * t.dim(3);
    EXPECT_EQ(t.data()[red_plane], 2.0f * (80.0f / 255.0f - 0.5f));  // crop 0 at position 0
}

// Asking for words gives every crop a segmentation. word_columns {1} is the time step that held
// the digit, and the widest crop's column_count covers all four steps.
TEST(Recognize, WordSegmentationWhenWordsAreWanted) {
    Fixture f(digit_reader());
    const std::vector<Image> crops{crop_for_digit(96, 48, 2), crop_for_digit(480, 48, 5)};
    const auto r = recognize(f.recognizer, crops, true);
    ASSERT_TRUE(r.ok());
    ASSERT_TRUE(r->word_segmentation[0].has_value());
    ASSERT_TRUE(r->word_segmentation[1].has_value());
    EXPECT_EQ(r->word_segmentation[0]->words, (std::vector<std::vector<std::string>>{{"2"}}));
    EXPECT_EQ(r->word_segmentation[0]->word_columns, (std::vector<std::vector<uint32_t>>{{1}}));
    // Four steps over a batch of ratio 10: the ratio-2 crop covers a fifth of them.
    EXPECT_FLOAT_EQ(r->word_segmentation[0]->column_count, 4.0f * 2.0f / 10.0f);
    EXPECT_FLOAT_EQ(r->word_segmentation[1]->column_count, 4.0f);
}

// The model always answers with one row holding class 5, the digit "4", at step 1. That row goes
// to the narrowest crop at batch position 0, while the other crops get empty text, a score of 0
// and no segmentation.
TEST(Recognize, FewerRowsThanCropsLeaveTheRestEmpty) {
    Fixture f([](const NdArray&) {
        std::vector<float> row(kSteps * kClasses, 0.0f);
        row[1 * kClasses + 5] = 0.8f;
        return make_array({1, kSteps, kClasses}, std::move(row));
    });
    const std::vector<Image> crops{crop_for_digit(48, 48, 0), crop_for_digit(96, 48, 0), crop_for_digit(144, 48, 0)};
    const auto r = recognize(f.recognizer, crops, true);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->texts, (std::vector<std::string>{"4", "", ""}));
    EXPECT_EQ(r->scores[1], 0.0f);
    EXPECT_TRUE(r->word_segmentation[0].has_value());
    EXPECT_FALSE(r->word_segmentation[2].has_value());
}

// Five surplus all-blank rows follow the two real ones, yet the texts and segmentations are still
// sized by the number of crops.
TEST(Recognize, RowsBeyondTheBatchAreIgnored) {
    Fixture f(digit_reader(5));
    const std::vector<Image> crops{crop_for_digit(48, 48, 1), crop_for_digit(96, 48, 2)};
    const auto r = recognize(f.recognizer, crops, true);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->texts, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(r->word_segmentation.size(), 2u);
}

TEST(Recognize, OutputOfAnotherRankIsAnInvalidInputShape) {
    // Outputs of rank 2 and 4 are rejected; the rank-3 outputs decoded elsewhere are batch by
    // steps by classes.
    for (const std::vector<size_t>& shape : {std::vector<size_t>{1, 4}, std::vector<size_t>{1, 4, 12, 1}}) {
        Fixture f([shape](const NdArray&) {
            size_t n = 1;
            for (size_t d : shape) n *= d;
            return make_array(shape, std::vector<float>(n, 0.0f));
        });
        const auto r = recognize(f.recognizer, std::vector<Image>{crop_for_digit(48, 48, 1)}, false);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), OcrError::invalid_input_shape());
    }
}

TEST(Recognize, EmptyCropIsAnInvalidImageSize) {
    Fixture f(digit_reader());
    // The height-0 crop fails the whole call, even though the other crop is valid and the ratio
    // sort would treat its height as 1.
    const std::vector<Image> crops{crop_for_digit(48, 48, 1), Image{10, 0, PixelFormat::Rgb8, {}}};
    const auto r = recognize(f.recognizer, crops, false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), OcrError::preprocess("invalid image size"));
}

TEST(Recognize, ModelErrorsPassThrough) {
    // The model's error comes back unchanged.
    Fixture f([](const NdArray&) -> Result<NdArray, OcrError> { return Err(OcrError::output("boom")); });
    const auto r = recognize(f.recognizer, std::vector<Image>{crop_for_digit(48, 48, 1)}, false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), OcrError::output("boom"));
}

// A batch size of 0, a channel count other than 3 and a height of 0 are each rejected as
// preprocess errors, and the empty input log shows the model never ran.
TEST(Recognize, UnusableSettingsAreRejectedBeforeAnyRun) {
    Fixture batch(digit_reader());
    batch.recognizer.config.batch_size = 0;
    Fixture channels(digit_reader());
    channels.recognizer.config.rec_image_shape = {1, 48, 320};
    Fixture height(digit_reader());
    height.recognizer.config.rec_image_shape = {3, 0, 320};
    for (Fixture* f : {&batch, &channels, &height}) {
        const auto r = recognize(f->recognizer, std::vector<Image>{crop_for_digit(48, 48, 1)}, false);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind(), OcrError::Kind::Preprocess);
        EXPECT_TRUE(f->model->inputs.empty());
    }
}

// Resizing the one-pixel-high crop to height 48 gives about 9.6e7 columns, so the batch tensor
// would need 3 × 48 × 9.6e7 floats.
TEST(Recognize, BatchBeyondTheMemoryBudgetFailsCleanly) {
    Fixture f(digit_reader());
    // Ratio 2e6: a batch width near 1e8 columns.
    const auto r = recognize(f.recognizer, std::vector<Image>{test::solid_rgb(2'000'000, 1, 9, 9, 9)}, false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), OcrError::Kind::Preprocess);
    EXPECT_TRUE(f.model->inputs.empty());
}

} // namespace
} // namespace vorx
