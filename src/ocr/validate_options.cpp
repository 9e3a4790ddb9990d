// Option checks in their fixed order. Finite excludes both infinities and NaN, so a NaN fails
// every test on a float; fields that are not set are not tested.
#include "ocr/validate_options.hpp"

#include <cmath>
#include <optional>
#include <string>

#include "ocr/config.hpp"

namespace vorx {
namespace {

// Each predicate first requires a finite value, which rules out NaN and both infinities.
bool non_negative(float v) { return std::isfinite(v) && v >= 0.0f; }
bool unit_interval(float v) { return std::isfinite(v) && v >= 0.0f && v <= 1.0f; }
bool positive(float v) { return std::isfinite(v) && v > 0.0f; }
// -1 is the only non-positive value accepted; 0 and -0.5 both fail.
bool ratio_or_off(float v) { return std::isfinite(v) && (v > 0.0f || v == -1.0f); }

// "{key} is invalid" when `value` is set and fails `valid`.
Result<void, OcrError> check(const std::optional<float>& value, bool (*valid)(float), const char* key) {
    // An unset option passes without calling `valid`.
    if (value && !valid(*value)) return Err(OcrError::preprocess(std::string(key) + " is invalid"));
    return {};
}

Result<void, OcrError> fail(const char* message) { return Err(OcrError::preprocess(message)); }

Result<void, OcrError> validate_detection(const DetectionOverrides& detection) {
    // Zero and negative values fail.
    if (detection.limit_side_len && *detection.limit_side_len <= 0) {
        return fail("detection.limitSideLen must be > 0");
    }
    // Which strings count as invalid is decided by is_invalid_limit_type.
    if (detection.limit_type && is_invalid_limit_type(*detection.limit_type)) {
        return fail("detection.limitType must be min or max");
    }
    const auto all = [](const std::array<float, 3>& values, auto valid) {
        return valid(values[0]) && valid(values[1]) && valid(values[2]);
    };
    // mean accepts any finite value, including zero.
    if (detection.mean && !all(*detection.mean, [](float v) { return std::isfinite(v); })) {
        return fail("detection.mean is invalid");
    }
    // std also rejects zero, which mean allows.
    if (detection.std && !all(*detection.std, [](float v) { return std::isfinite(v) && v != 0.0f; })) {
        return fail("detection.std is invalid");
    }
    return {};
}

Result<void, OcrError> validate_postprocess(const PostprocessOverrides& postprocess) {
    VORX_TRY(check(postprocess.threshold, unit_interval, "postprocess.threshold"));
    VORX_TRY(check(postprocess.box_threshold, unit_interval, "postprocess.boxThreshold"));
    VORX_TRY(check(postprocess.unclip_ratio, positive, "postprocess.unclipRatio"));
    // Zero and negative values fail, so the smallest accepted value is 1.
    if (postprocess.max_candidates && *postprocess.max_candidates <= 0) {
        return fail("postprocess.maxCandidates must be >= 1");
    }
    return {};
}

} // namespace

// The top-level floats are checked in order, then the side-length ordering, then detection, then
// postprocess. Only the first failure is reported. For example, a NaN lineYThreshold together with
// a zero detection.std reports lineYThreshold.
Result<void, OcrError> validate_options(const OcrOptions& options) {
    VORX_TRY(check(options.line_y_threshold, non_negative, "lineYThreshold"));
    VORX_TRY(check(options.word_x_threshold, non_negative, "wordXThreshold"));
    VORX_TRY(check(options.text_score, unit_interval, "textScore"));
    VORX_TRY(check(options.min_height, positive, "minHeight"));
    VORX_TRY(check(options.max_side_len, positive, "maxSideLen"));
    VORX_TRY(check(options.min_side_len, positive, "minSideLen"));
    VORX_TRY(check(options.width_height_ratio, ratio_or_off, "widthHeightRatio"));
    // Checked only when both are set, and only after both have been proved finite and positive.
    // Equal values pass.
    if (options.min_side_len && options.max_side_len && *options.min_side_len > *options.max_side_len) {
        return fail("minSideLen must be <= maxSideLen");
    }
    // Each nested block is checked only when present. An absent block leaves the engine's settings
    // untouched by this check.
    if (options.detection) VORX_TRY(validate_detection(*options.detection));
    if (options.postprocess) VORX_TRY(validate_postprocess(*options.postprocess));
    return {};
}

} // namespace vorx
