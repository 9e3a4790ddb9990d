// OcrConfig: the defaults built from three paths, and the limit-type check.
#include "ocr/config.hpp"

#include <gtest/gtest.h>

namespace vorx {
namespace {

// Checks that OcrConfig::create copies its three paths into place and fills every other field with
// fixed defaults, leaving the optional thresholds and classifiers unset. It also checks that
// create accepts even empty paths, and that is_invalid_limit_type accepts only the exact strings
// "min" and "max".
TEST(OcrConfig, CreateFillsEveryDefault) {
    const OcrConfig config = OcrConfig::create("det.mnn", "rec.mnn", "keys.txt");

    EXPECT_EQ(config.det.model_path, "det.mnn");
    EXPECT_EQ(config.det.limit_type, "min");
    EXPECT_EQ(config.det.limit_side_len, 736);
    EXPECT_EQ(config.det.mean, (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(config.det.std, (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(config.det.threshold, static_cast<float>(0.3));  // the float nearest to 0.3
    EXPECT_EQ(config.det.box_threshold, 0.5f);
    EXPECT_EQ(config.det.max_candidates, 1000);
    EXPECT_EQ(config.det.unclip_ratio, 2.0f);
    EXPECT_TRUE(config.det.use_dilation);

    EXPECT_EQ(config.rec.model_path, "rec.mnn");
    EXPECT_EQ(config.rec.rec_keys_path, "keys.txt");
    EXPECT_EQ(config.rec.rec_image_shape, (std::array<int32_t, 3>{3, 48, 320}));
    EXPECT_EQ(config.rec.batch_size, 6);

    // Both thresholds are unset optionals by default rather than zero.
    EXPECT_FALSE(config.pipeline.line_y_threshold);
    EXPECT_FALSE(config.pipeline.word_x_threshold);
    EXPECT_EQ(config.pipeline.text_score, 0.5f);
    EXPECT_EQ(config.pipeline.min_height, 30.0f);
    EXPECT_EQ(config.pipeline.width_height_ratio, 8.0f);
    EXPECT_EQ(config.pipeline.max_side_len, 2000.0f);
    EXPECT_EQ(config.pipeline.min_side_len, 30.0f);
    EXPECT_FALSE(config.pipeline.keep_rotated_image);

    EXPECT_FALSE(config.doc_orientation);
    EXPECT_FALSE(config.textline_orientation);
}

TEST(OcrConfig, CreateChecksNothing) {
    // Empty paths pass through unchecked. The engine test shows that an empty detection path only
    // fails later, in OcrEngine::create.
    const OcrConfig config = OcrConfig::create("", "", "");
    EXPECT_EQ(config.det.model_path, "");
    EXPECT_EQ(config.rec.rec_keys_path, "");  // present, though empty
}

TEST(OcrConfig, LimitTypeMustBeExactlyMinOrMax) {
    struct Case {
        std::string_view text;
        bool invalid;
    };
    // The match is case-sensitive with no trimming. The four-byte view with an embedded NUL is
    // rejected, so the check uses the view's full length rather than stopping at the NUL.
    const Case cases[] = {
        {"min", false}, {"max", false}, {"MIN", true},  {"Max", true},   {"min ", true}, {" max", true},
        {"mi", true},   {"", true},     {"minimum", true}, {std::string_view("min\0", 4), true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_invalid_limit_type(c.text), c.invalid) << c.text;
}

} // namespace
} // namespace vorx
