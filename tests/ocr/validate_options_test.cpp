// The recognise call's option checks: which values pass, which fail with which message, and
// the order in which they are checked.
#include "ocr/validate_options.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace vorx {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Case {
    const char* name;
    std::function<void(OcrOptions&)> set;
    const char* message;  // null when the options pass
};

// Each case starts from default-constructed options, so only the fields its `set` touches differ
// from "nothing set". The streamed text after an expectation is only evaluated when that
// expectation fails, so `result.error()` is read here only on a failed result.
void run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        OcrOptions options;
        c.set(options);
        const auto result = validate_options(options);
        if (c.message == nullptr) {
            EXPECT_TRUE(result) << c.name << ": " << result.error().to_string();
        } else {
            // ASSERT stops this `run` call at the first case that unexpectedly passes, so
            // `result.error()` is never read on a successful result; the remaining cases of that
            // call are then skipped.
            ASSERT_FALSE(result) << c.name;
            // The whole error is compared, so both its preprocess kind and the exact message text
            // must match.
            EXPECT_EQ(result.error(), OcrError::preprocess(c.message)) << c.name;
        }
    }
}

// The cases pin the ranges. lineYThreshold passes at 0 and -0 but fails when negative or infinite.
// textScore passes at 0 and 1 but fails at 1.01 and -0.01. minHeight fails at 0 and -0 but passes
// at the smallest subnormal. widthHeightRatio passes at exactly -1 but fails at -0.5 and 0.
TEST(ValidateOptions, ChecksTheTopLevelValues) {
    run({
        {"nothing set", [](OcrOptions&) {}, nullptr},
        {"lineYThreshold 0", [](OcrOptions& o) { o.line_y_threshold = 0.0f; }, nullptr},
        {"lineYThreshold -0", [](OcrOptions& o) { o.line_y_threshold = -0.0f; }, nullptr},
        {"lineYThreshold negative", [](OcrOptions& o) { o.line_y_threshold = -0.1f; }, "lineYThreshold is invalid"},
        {"lineYThreshold infinite", [](OcrOptions& o) { o.line_y_threshold = kInf; }, "lineYThreshold is invalid"},
        {"wordXThreshold 0", [](OcrOptions& o) { o.word_x_threshold = 0.0f; }, nullptr},
        {"wordXThreshold NaN", [](OcrOptions& o) { o.word_x_threshold = kNaN; }, "wordXThreshold is invalid"},
        {"textScore 0", [](OcrOptions& o) { o.text_score = 0.0f; }, nullptr},
        {"textScore 1", [](OcrOptions& o) { o.text_score = 1.0f; }, nullptr},
        {"textScore above 1", [](OcrOptions& o) { o.text_score = 1.01f; }, "textScore is invalid"},
        {"textScore negative", [](OcrOptions& o) { o.text_score = -0.01f; }, "textScore is invalid"},
        {"minHeight 0", [](OcrOptions& o) { o.min_height = 0.0f; }, "minHeight is invalid"},
        {"minHeight -0", [](OcrOptions& o) { o.min_height = -0.0f; }, "minHeight is invalid"},
        {"minHeight subnormal", [](OcrOptions& o) { o.min_height = std::numeric_limits<float>::denorm_min(); }, nullptr},
        {"maxSideLen infinite", [](OcrOptions& o) { o.max_side_len = kInf; }, "maxSideLen is invalid"},
        {"minSideLen NaN", [](OcrOptions& o) { o.min_side_len = kNaN; }, "minSideLen is invalid"},
        {"widthHeightRatio -1", [](OcrOptions& o) { o.width_height_ratio = -1.0f; }, nullptr},
        {"widthHeightRatio -0.5", [](OcrOptions& o) { o.width_height_ratio = -0.5f; }, "widthHeightRatio is invalid"},
        {"widthHeightRatio 0", [](OcrOptions& o) { o.width_height_ratio = 0.0f; }, "widthHeightRatio is invalid"},
        {"minSideLen above maxSideLen",
         [](OcrOptions& o) {
             // 50 above 40 fails with the ordering message rather than a per-field one.
             o.min_side_len = 50.0f;
             o.max_side_len = 40.0f;
         },
         "minSideLen must be <= maxSideLen"},
        {"minSideLen equal to maxSideLen",
         [](OcrOptions& o) {
             // Equal sides pass, so the ordering check is non-strict.
             o.min_side_len = 40.0f;
             o.max_side_len = 40.0f;
         },
         nullptr},
        {"minSideLen alone above the engine's maxSideLen", [](OcrOptions& o) { o.min_side_len = 5000.0f; }, nullptr},
    });
}

TEST(ValidateOptions, ChecksDetectionOverrides) {
    // Wraps a DetectionOverrides edit into an OcrOptions edit. The record is emplaced first, so
    // each case tests a present record; the "empty record" case shows that presence alone passes.
    const auto detection = [](std::function<void(DetectionOverrides&)> set) {
        return [set](OcrOptions& o) {
            o.detection.emplace();
            set(*o.detection);
        };
    };
    run({
        {"empty record", detection([](DetectionOverrides&) {}), nullptr},
        {"limitSideLen 0", detection([](DetectionOverrides& d) { d.limit_side_len = 0; }),
         "detection.limitSideLen must be > 0"},
        {"limitSideLen 1", detection([](DetectionOverrides& d) { d.limit_side_len = 1; }), nullptr},
        {"limitType MIN", detection([](DetectionOverrides& d) { d.limit_type = "MIN"; }),
         "detection.limitType must be min or max"},
        {"limitType max", detection([](DetectionOverrides& d) { d.limit_type = "max"; }), nullptr},
        {"mean -5 0 5", detection([](DetectionOverrides& d) { d.mean = {{-5.0f, 0.0f, 5.0f}}; }), nullptr},
        {"mean NaN", detection([](DetectionOverrides& d) { d.mean = {{0.5f, kNaN, 0.5f}}; }), "detection.mean is invalid"},
        {"std with 0", detection([](DetectionOverrides& d) { d.std = {{1.0f, 0.0f, 1.0f}}; }), "detection.std is invalid"},
        {"std negative", detection([](DetectionOverrides& d) { d.std = {{-1.0f, -2.0f, -3.0f}}; }), nullptr},
        {"std infinite", detection([](DetectionOverrides& d) { d.std = {{1.0f, 1.0f, -kInf}}; }), "detection.std is invalid"},
        {"limitSideLen before limitType",
         detection([](DetectionOverrides& d) {
             // Both fields are invalid: -1 is not above 0, and "MAX" fails because the limitType
             // check is case-sensitive ("MIN" fails, "max" passes). Only the limitSideLen message
             // is reported.
             d.limit_side_len = -1;
             d.limit_type = "MAX";
         }),
         "detection.limitSideLen must be > 0"},
        {"limitType before mean",
         detection([](DetectionOverrides& d) {
             // An empty limitType and an all-NaN mean: limitType is checked before mean.
             d.limit_type = "";
             d.mean = {{kNaN, kNaN, kNaN}};
         }),
         "detection.limitType must be min or max"},
    });
}

// threshold fails at 1.5 and -1, boxThreshold at NaN, unclipRatio at 0 and maxCandidates at 0 and
// -5. An emplaced but empty record passes.
TEST(ValidateOptions, ChecksPostprocessOverrides) {
    const auto postprocess = [](std::function<void(PostprocessOverrides&)> set) {
        return [set](OcrOptions& o) {
            o.postprocess.emplace();
            set(*o.postprocess);
        };
    };
    run({
        {"empty record", postprocess([](PostprocessOverrides&) {}), nullptr},
        {"threshold 1.5", postprocess([](PostprocessOverrides& p) { p.threshold = 1.5f; }),
         "postprocess.threshold is invalid"},
        {"boxThreshold NaN", postprocess([](PostprocessOverrides& p) { p.box_threshold = kNaN; }),
         "postprocess.boxThreshold is invalid"},
        {"unclipRatio 0", postprocess([](PostprocessOverrides& p) { p.unclip_ratio = 0.0f; }),
         "postprocess.unclipRatio is invalid"},
        {"maxCandidates 0", postprocess([](PostprocessOverrides& p) { p.max_candidates = 0; }),
         "postprocess.maxCandidates must be >= 1"},
        {"maxCandidates 1 and dilation", postprocess([](PostprocessOverrides& p) {
             // The lowest accepted maxCandidates together with the dilation flag turned off still
             // passes.
             p.max_candidates = 1;
             p.use_dilation = false;
         }),
         nullptr},
        {"threshold before maxCandidates",
         postprocess([](PostprocessOverrides& p) {
             // Both values are out of range, and the threshold message wins.
             p.threshold = -1.0f;
             p.max_candidates = -5;
         }),
         "postprocess.threshold is invalid"},
    });
}

// Only one message is returned, from the first failing check in a fixed sequence, whatever order
// the fields are assigned in.
TEST(ValidateOptions, ChecksInTheFixedOrder) {
    run({
        {"lineYThreshold first",
         [](OcrOptions& o) {
             // lineYThreshold is set second yet reported, so the check order, not the assignment
             // order, decides.
             o.word_x_threshold = -1.0f;
             o.line_y_threshold = -1.0f;
         },
         "lineYThreshold is invalid"},
        {"widthHeightRatio before the side order",
         [](OcrOptions& o) {
             o.min_side_len = 50.0f;
             o.max_side_len = 40.0f;
             // The ratio of 0 is reported even though the sides are also out of order.
             o.width_height_ratio = 0.0f;
         },
         "widthHeightRatio is invalid"},
        {"side order before detection",
         [](OcrOptions& o) {
             o.min_side_len = 50.0f;
             o.max_side_len = 40.0f;
             // `emplace()` returns a reference to the new record, so one line creates it and sets
             // its field.
             o.detection.emplace().limit_side_len = 0;
         },
         "minSideLen must be <= maxSideLen"},
        {"detection before postprocess",
         [](OcrOptions& o) {
             // postprocess is filled first, but the detection fault is still the one reported.
             o.postprocess.emplace().max_candidates = 0;
             o.detection.emplace().limit_type = "avg";
         },
         "detection.limitType must be min or max"},
    });
}

} // namespace
} // namespace vorx
