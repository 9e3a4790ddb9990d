// The detection stage end to end with a fake network: the input it is given, the boxes in
// reading order on the page, and the errors it passes on.
#include <gtest/gtest.h>

#include "builders.hpp"
#include "pipeline/detection.hpp"
#include "scripted_model.hpp"

namespace vorx {
namespace {

using test::ScriptedModel;
using testing::fill_rect;

Image white_page(uint32_t w, uint32_t h) { return testing::solid_page(w, h, PixelFormat::Rgb8, 255); }

// Detection at the page's own size: "max" with a page under 960 keeps its size.
OcrOptions same_size_options() {
    OcrOptions options;
    options.detection = DetectionOverrides{};
    options.detection->limit_type = "max";
    return options;
}

// A map of the input's size with text blocks given as [x0, x1) x [y0, y1).
struct Block {
    int32_t x0, y0, x1, y1;
};
ScriptedModel::Script map_with(std::vector<Block> blocks) {
    return [blocks](const NdArray& input) -> Result<NdArray, OcrError> {
        const size_t h = input.dim(2), w = input.dim(3);
        std::vector<float> values(h * w, 0.0f);
        for (const Block& b : blocks) fill_rect(values, int32_t(w), b.x0, b.y0, b.x1, b.y1, 0.95f);
        return NdArray::from_shape_vec({1, 1, h, w}, std::move(values)).value();
    };
}

TEST(DetectText, FindsEachBlockInReadingOrder) {
    // Blocks listed out of reading order; the third starts on the same row as the first.
    ScriptedModel model(map_with({{20, 70, 200, 86}, {140, 20, 240, 34}, {20, 20, 120, 34}}));
    auto boxes = detect_text(white_page(256, 128), DetectionConfig{}, same_size_options(), model);
    ASSERT_TRUE(boxes) << boxes.error().to_string();
    ASSERT_EQ(model.inputs.size(), 1u);
    EXPECT_EQ(model.inputs[0].shape(), (std::vector<size_t>{1, 3, 128, 256}));
    EXPECT_EQ(model.inputs[0].data()[0], 1.0f);  // (255 x 1/255 - 0.5) / 0.5
    ASSERT_EQ(boxes->size(), 3u);
    const Block expected[] = {{20, 20, 120, 34}, {140, 20, 240, 34}, {20, 70, 200, 86}};
    for (size_t i = 0; i < 3; ++i) {
        const Box& box = (*boxes)[i];
        // The unclipped box encloses its block and its corners are in order.
        EXPECT_LT(box[0].x, float(expected[i].x0)) << i;
        EXPECT_LT(box[0].y, float(expected[i].y0)) << i;
        EXPECT_GT(box[2].x, float(expected[i].x1 - 1)) << i;
        EXPECT_GT(box[2].y, float(expected[i].y1 - 1)) << i;
        EXPECT_EQ(box[0].y, box[1].y) << i;
        EXPECT_EQ(box[0].x, box[3].x) << i;
    }
}

TEST(DetectText, BoxesAreInPageCoordinatesWhateverTheMapSize) {
    // The page is enlarged to 736 x 736 for the network; the boxes come back on the 92 x 92 page.
    ScriptedModel model(map_with({{200, 320, 560, 400}}));
    auto boxes = detect_text(white_page(92, 92), DetectionConfig{}, OcrOptions{}, model);
    ASSERT_TRUE(boxes);
    ASSERT_EQ(model.inputs.size(), 1u);
    EXPECT_EQ(model.inputs[0].shape(), (std::vector<size_t>{1, 3, 736, 736}));
    ASSERT_EQ(boxes->size(), 1u);
    // Dilated, the block spans map pixels 199 .. 559 x 319 .. 399: a 360 x 80 rectangle that
    // the unclip pushes out by 2 x 28800 / 880 = 65.45; the page is an eighth of the map.
    const Box& box = (*boxes)[0];
    EXPECT_NEAR(box[0].x, (199 - 65.45f) / 8, 0.1f);
    EXPECT_NEAR(box[0].y, (319 - 65.45f) / 8, 0.1f);
    EXPECT_NEAR(box[2].x, (559 + 65.45f) / 8, 0.1f);
    EXPECT_NEAR(box[2].y, (399 + 65.45f) / 8, 0.1f);
}

TEST(DetectText, PassesErrorsOn) {
    const OcrError failure = OcrError::output("the network failed");
    ScriptedModel failing([&](const NdArray&) -> Result<NdArray, OcrError> { return Err(failure); });
    auto failed = detect_text(white_page(64, 64), DetectionConfig{}, same_size_options(), failing);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), failure);

    ScriptedModel flat([](const NdArray& input) -> Result<NdArray, OcrError> {
        return NdArray::zeros({1, input.dim(2), input.dim(3)});
    });
    auto wrong_rank = detect_text(white_page(64, 64), DetectionConfig{}, same_size_options(), flat);
    ASSERT_FALSE(wrong_rank);
    EXPECT_EQ(wrong_rank.error(), OcrError::invalid_input_shape());

    ScriptedModel unused(map_with({}));
    auto tiny = detect_text(white_page(10, 10), DetectionConfig{}, same_size_options(), unused);
    ASSERT_FALSE(tiny);
    EXPECT_EQ(tiny.error(), OcrError::preprocess("resize_h or resize_w <= 0"));
    EXPECT_TRUE(unused.inputs.empty());
}

} // namespace
} // namespace vorx
