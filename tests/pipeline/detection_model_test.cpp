// Detection with the real detection network on the golden invoice page: every rendered line
// and table cell is found once, the tilted line included, and nothing else.
#include <gtest/gtest.h>

#include <string>

#include "engine/model_runner.hpp"
#include "golden_page.hpp"
#include "image/decode/load_image.hpp"
#include "pipeline/detection.hpp"

namespace vorx {
namespace {

TEST(DetectionModel, FindsEveryLineOfTheGoldenPage) {
    auto page = load_image_file(std::string(VORX_TEST_DATA_DIR) + "/det_736x736_text.png");
    ASSERT_TRUE(page) << page.error().message;
    auto model = ModelRunner::load(std::string(VORX_MODELS_DIR) + "/det.mnn");
    ASSERT_TRUE(model) << model.error().to_string();
    // Default settings: the 736 x 736 page keeps its size for the network.
    auto boxes = detect_text(*page, DetectionConfig{}, OcrOptions{}, **model);
    ASSERT_TRUE(boxes) << boxes.error().to_string();
    testing::expect_golden_boxes(*boxes);
}

} // namespace
} // namespace vorx
