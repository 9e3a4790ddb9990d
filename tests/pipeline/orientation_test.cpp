// Orientation classification: class choice, the classifier run and rotation by class.
#include "pipeline/orientation.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "scripted_model.hpp"

namespace vorx {
namespace {

using test::make_array;
using test::ScriptedModel;

// Two scores map index 0 to class 0 and index 1 to class 2, while four scores use the index as the
// class. Ties go to the later index, and raw scores become a softmax share, so {2, -2} gives 1 /
// (1 + e^-4).
TEST(ChooseOrientation, ClassMappingAndTies) {
    struct Case {
        const char* name;
        std::vector<float> scores;
        uint8_t class_id;
        float score;
    };
    // e weighs each -1 score against a maximum of 0, so {-1, 0, -1, 0} leaves the winner 1 / (2 +
    // 2e).
    const float e = std::exp(-1.0f);
    // Five scores with the maximum at index 4 come back as class 0, with a share of 4 / (4 + 4) =
    // 0.5; a lone score gets 1.
    const std::vector<Case> cases{
        {"two classes, tie: the later index", {0.3f, 0.3f}, 2, 0.5f},
        {"two classes, index 0", {2.0f, -2.0f}, 0, 1.0f / (1.0f + std::exp(-4.0f))},
        {"four classes, maxima at 1 and 3", {-1.0f, 0.0f, -1.0f, 0.0f}, 3, 1.0f / (2.0f + 2.0f * e)},
        {"four classes, maximum at 1", {-1.0f, 0.0f, -1.0f, -1.0f}, 1, 1.0f / (1.0f + 3.0f * e)},
        {"five classes, maximum at 4", {0.0f, 0.0f, 0.0f, 0.0f, std::log(4.0f)}, 0, 0.5f},
        {"one class", {-7.5f}, 0, 1.0f},
        // Rows that already are probabilities are taken as they are, not squashed again.
        {"two probabilities, tie", {0.5f, 0.5f}, 2, 0.5f},
        {"two probabilities, sure", {7.1e-8f, 0.99999988f}, 2, 0.99999988f},
        {"four probabilities", {0.1f, 0.2f, 0.6f, 0.1f}, 2, 0.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = choose_orientation(c.scores);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r->class_id, c.class_id);
        EXPECT_FLOAT_EQ(r->score, c.score);
    }
}

// An empty row yields the exact "No class found" message. A NaN in the row is an output error too,
// but only its kind is checked.
TEST(ChooseOrientation, EmptyRowAndNanAreOutputErrors) {
    const auto empty = choose_orientation({});
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error(), OcrError::output("No class found"));

    const std::vector<float> with_nan{0.1f, std::numeric_limits<float>::quiet_NaN()};
    const auto nan = choose_orientation(with_nan);
    ASSERT_FALSE(nan.ok());
    EXPECT_EQ(nan.error().kind(), OcrError::Kind::OutputError);
}

// Sets an input size that matches the 4 x 2 test image by default and gives the classifier
// ownership of the model; no test here reads the 0.9 threshold back.
OrientationClassifier classifier_with(std::unique_ptr<Model> model, int32_t width = 4, int32_t height = 2) {
    OrientationClassifier c;
    c.config.input_width = width;
    c.config.input_height = height;
    c.config.threshold = 0.9f;
    c.runner = std::move(model);
    return c;
}

// Row 1 {9, -9} would pick class 0. The class 2 from row 0 {-3, 3}, with a score of 1 / (1 +
// e^-6), therefore shows that only row 0 is read.
TEST(Classify, FeedsRgbPlanesOfBytesOver255AndReadsRowZero) {
    auto model = std::make_unique<ScriptedModel>(
        [](const NdArray&) { return make_array({2, 2}, {-3.0f, 3.0f, 9.0f, -9.0f}); });
    // Taken before the model moves into the classifier; it stays valid while the classifier owns
    // the model.
    ScriptedModel& fake = *model;
    OrientationClassifier classifier = classifier_with(std::move(model));

    const Image image = test::solid_rgb(4, 2, 255, 51, 0);
    const auto r = classify(classifier, image);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->class_id, 2);  // row 0 prefers index 1 of two classes
    EXPECT_FLOAT_EQ(r->score, 1.0f / (1.0f + std::exp(-6.0f)));
    EXPECT_GE(r->seconds, 0.0);

    ASSERT_EQ(fake.inputs.size(), 1u);
    const NdArray& input = fake.inputs[0];
    // The tensor is batch 1, then three planes, then height 2 and width 4 from the config. Each
    // plane holds 8 values, so the planes start at 0, 8 and 16.
    EXPECT_EQ(input.shape(), (std::vector<size_t>{1, 3, 2, 4}));
    EXPECT_EQ(input.data()[0], 1.0f);                  // red plane
    EXPECT_EQ(input.data()[8], 51.0f / 255.0f);        // green plane
    EXPECT_EQ(input.data()[16], 0.0f);                 // blue plane
}

// A rank-3 output carries the shape error's text in its message, and zero classes give the
// empty-row message. Zero rows are an output error too.
TEST(Classify, OutputProblemsAreOutputErrors) {
    struct Case {
        const char* name;
        NdArray output;
        OcrError error;
    };
    const std::vector<Case> cases{
        {"three dimensions", make_array({1, 2, 1}, {0.5f, 0.5f}),
         OcrError::output("Invalid output shape: ShapeError/IncompatibleShape: incompatible shapes")},
        {"no class", make_array({1, 0}, {}), OcrError::output("No class found")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script captures c by reference and runs only inside this iteration, where c still
        // exists; each run returns a copy of c.output.
        OrientationClassifier classifier = classifier_with(
            std::make_unique<ScriptedModel>([&](const NdArray&) { return c.output; }));
        const auto r = classify(classifier, test::solid_rgb(3, 3, 1, 2, 3));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.error);
    }
    OrientationClassifier no_rows = classifier_with(
        std::make_unique<ScriptedModel>([](const NdArray&) { return make_array({0, 2}, {}); }));
    const auto r = classify(no_rows, test::solid_rgb(3, 3, 1, 2, 3));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), OcrError::Kind::OutputError);
}

TEST(Classify, ModelErrorsPassThrough) {
    OrientationClassifier classifier = classifier_with(std::make_unique<ScriptedModel>(
        [](const NdArray&) -> Result<NdArray, OcrError> { return Err(OcrError::invalid_input_shape()); }));
    const auto r = classify(classifier, test::solid_rgb(3, 3, 1, 2, 3));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), OcrError::invalid_input_shape());
}

// Zero width, negative height and an oversized tensor are each rejected before any model run, as
// the empty input log shows.
TEST(Classify, InputSizeMustBePositiveAndItsTensorFitTheBudget) {
    // 8192 x 8192 pixels would take 768 MiB as a float tensor.
    for (const auto& [w, h] : {std::pair{0, 48}, std::pair{192, -1}, std::pair{8192, 8192}}) {
        auto model = std::make_unique<ScriptedModel>([](const NdArray&) { return make_array({1, 1}, {1.0f}); });
        ScriptedModel& fake = *model;
        OrientationClassifier classifier = classifier_with(std::move(model), w, h);
        const auto r = classify(classifier, test::solid_rgb(3, 3, 1, 2, 3));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind(), OcrError::Kind::Preprocess);
        EXPECT_TRUE(fake.inputs.empty());
    }
}

// Class 1 turns the image counter-clockwise and class 2 turns it half way round.
TEST(RotateByOrientation, TurnsByClass) {
    // A 2 x 1 image: pixel values 1 (left) and 2 (right) in every channel.
    Image image{2, 1, PixelFormat::Rgb8, {1, 1, 1, 2, 2, 2}};
    const Image ccw = rotate_by_orientation(image, 1);  // left pixel goes to the bottom
    EXPECT_EQ(ccw.width, 1u);
    EXPECT_EQ(ccw.data, (std::vector<uint8_t>{2, 2, 2, 1, 1, 1}));
    // For a single row the half turn yields the same bytes as the counter-clockwise turn, so only
    // the width check tells them apart.
    const Image half = rotate_by_orientation(image, 2);
    EXPECT_EQ(half.data, (std::vector<uint8_t>{2, 2, 2, 1, 1, 1}));
    EXPECT_EQ(half.width, 2u);
    for (uint8_t class_id : {3, 0, 7}) {  // any other class: clockwise, left pixel on top
        const Image cw = rotate_by_orientation(image, class_id);
        EXPECT_EQ(cw.width, 1u);
        EXPECT_EQ(cw.data, (std::vector<uint8_t>{1, 1, 1, 2, 2, 2}));
    }
}

} // namespace
} // namespace vorx
