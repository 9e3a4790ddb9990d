// The detection resize rule and the normalisation into blue, green, red planes.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "builders.hpp"
#include "pipeline/detection_input.hpp"
#include "pipeline/detection_settings.hpp"

namespace vorx {
namespace {

struct SizeCase {
    const char* name;
    int32_t w, h;
    const char* limit_type;
    int32_t limit;
    // Set when the limit came from the call rather than the engine, which changes the max rule
    // above 1500.
    bool from_call;
    int32_t expected_w, expected_h;
};

TEST(DetectionSize, FollowsTheLimitRule) {
    // Sides round to the nearest multiple of 32 with halves up. For 3000 x 1000 at the call's
    // 1200, the ratio 0.4 gives 1200 / 32 = 37.5, so 38 x 32 = 1216, and 400 / 32 = 12.5, so 13 x
    // 32 = 416. For "avg", 1504 x 3008 is three times the page rounded to 32.
    const SizeCase cases[] = {
        {"min enlarges the shorter side", 1000, 500, "min", 736, false, 1472, 736},
        {"max below 1500 uses 1500", 1000, 500, "max", 736, false, 992, 512},
        {"max below 960 uses 960", 900, 100, "max", 736, false, 896, 96},
        {"max above 1500 uses the call's limit", 3000, 1000, "max", 1200, true, 1216, 416},
        {"max above 1500 without a call limit uses 2000", 3000, 1000, "max", 1200, false, 2016, 672},
        {"min leaves a large page alone", 2000, 1000, "min", 736, false, 2016, 992},
        {"another type takes the min rule with the adaptive limit", 1000, 500, "avg", 736, false, 3008, 1504},
        {"a tiny page under max rounds to nothing", 10, 10, "max", 736, false, 0, 0},
        {"a tiny page under min grows", 10, 10, "min", 736, false, 736, 736},
    };
    for (const auto& c : cases) {
        const DetectionSize size = detection_size(c.w, c.h, c.limit_type, c.limit, c.from_call);
        EXPECT_EQ(size.width, c.expected_w) << c.name;
        EXPECT_EQ(size.height, c.expected_h) << c.name;
    }
}

// A mid-grey RGB page; the sample values do not matter for the size tests.
Image rgb_page(uint32_t w, uint32_t h) { return testing::solid_page(w, h, PixelFormat::Rgb8, 128); }

TEST(ResizeForDetection, ResizesOrFailsWithThePreprocessError) {
    auto resized = resize_for_detection(rgb_page(10, 10), "min", 64, false);
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->width, 64u);
    EXPECT_EQ(resized->height, 64u);
    // Both sides are already multiples of 32 and under 960, so "max" leaves 64 x 32 as it is.
    auto same = resize_for_detection(rgb_page(64, 32), "max", 64, false);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->width, 64u);
    EXPECT_EQ(same->height, 32u);
    auto tiny = resize_for_detection(rgb_page(10, 10), "max", 736, false);
    ASSERT_FALSE(tiny);
    EXPECT_EQ(tiny.error(), OcrError::preprocess("resize_h or resize_w <= 0"));
}

TEST(ResizeForDetection, AHugeLimitFailsInsteadOfAllocating) {
    // The min rule scales the shorter side of 10 up to the int32 maximum; the sizes fail with a
    // Preprocess error before any buffer is made.
    auto huge = resize_for_detection(rgb_page(20, 10), "min", std::numeric_limits<int32_t>::max(), true);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().kind(), OcrError::Kind::Preprocess);
    // A thin page whose shorter side is brought to the limit.
    auto thin = resize_for_detection(rgb_page(1, 2000), "min", 736, false);
    ASSERT_FALSE(thin);
    EXPECT_EQ(thin.error().kind(), OcrError::Kind::Preprocess);
}

TEST(NormalizeForDetection, WritesBlueGreenRedPlanesWithTheirOwnMeanAndStd) {
    Image image = rgb_page(2, 1);
    // Pixel 0 is (10, 20, 30) and pixel 1 is (255, 0, 128) in R, G, B order.
    image.data = {10, 20, 30, 255, 0, 128};
    const std::array<float, 3> mean{0.1f, 0.2f, 0.3f};
    const std::array<float, 3> std{0.5f, 2.0f, -4.0f};
    const NdArray input = normalize_for_detection(image, mean, std);
    ASSERT_EQ(input.shape(), (std::vector<size_t>{1, 3, 1, 2}));
    constexpr float k = 0.003921569f;
    // The blue plane comes first and takes mean[0] and std[0]; a negative std is divided through
    // as given.
    const float expected[] = {
        (30 * k - 0.1f) / 0.5f, (128 * k - 0.1f) / 0.5f,  // blue
        (20 * k - 0.2f) / 2.0f, (0 * k - 0.2f) / 2.0f,    // green
        (10 * k - 0.3f) / -4.0f, (255 * k - 0.3f) / -4.0f,  // red
    };
    // Exact equality holds only while the code computes (value x k - mean) / std in float in this
    // same order.
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(input.data()[i], expected[i]) << i;
}

TEST(NormalizeForDetection, ReadsOtherFormatsThroughTheRgbConversion) {
    Image grey;
    grey.width = 1;
    grey.height = 1;
    grey.format = PixelFormat::La16;
    // 257 x 51 is the 16-bit form of 8-bit 51, so after conversion each of the three planes sees
    // 51; the alpha of 0 leaves the values unchanged.
    const uint16_t samples[] = {257 * 51, 0};
    grey.data.resize(4);
    std::memcpy(grey.data.data(), samples, 4);
    const NdArray input = normalize_for_detection(grey, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f});
    const float v = (51 * 0.003921569f - 0.5f) / 0.5f;
    EXPECT_EQ(std::vector<float>(input.data().begin(), input.data().end()), (std::vector<float>{v, v, v}));
}

TEST(ResolveDetectionSettings, CallFieldsWinOverTheEngine) {
    DetectionConfig config;
    OcrOptions options;
    DetectionSettings s = resolve_detection_settings(config, options);
    EXPECT_EQ(s.limit_type, "min");
    EXPECT_EQ(s.limit_side_len, 736);
    EXPECT_FALSE(s.limit_side_len_from_call);
    EXPECT_EQ(s.threshold, 0.3f);
    EXPECT_EQ(s.max_candidates, 1000);
    EXPECT_TRUE(s.use_dilation);

    // Only the fields the call sets override the engine; limit_type and box_threshold keep their
    // engine values of "min" and 0.5.
    options.detection = DetectionOverrides{};
    options.detection->limit_side_len = 1200;
    options.postprocess = PostprocessOverrides{};
    options.postprocess->use_dilation = false;
    options.postprocess->unclip_ratio = 1.5f;
    s = resolve_detection_settings(config, options);
    EXPECT_EQ(s.limit_type, "min");
    EXPECT_EQ(s.limit_side_len, 1200);
    EXPECT_TRUE(s.limit_side_len_from_call);
    EXPECT_FALSE(s.use_dilation);
    EXPECT_EQ(s.unclip_ratio, 1.5f);
    EXPECT_EQ(s.box_threshold, 0.5f);
}

} // namespace
} // namespace vorx
