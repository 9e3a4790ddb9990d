// Resolution of the detection settings for one call.
#include "pipeline/detection_settings.hpp"

namespace vorx {

// Each field takes the call's override when that optional holds a value, else the engine's
// DetectionConfig value.
DetectionSettings resolve_detection_settings(const DetectionConfig& config, const OcrOptions& options) {
    const DetectionOverrides none_det;
    const PostprocessOverrides none_post;
    // When the call gives no detection or postprocess group, the references bind to the local
    // default groups above, which live until the function returns.
    const DetectionOverrides& det = options.detection ? *options.detection : none_det;
    const PostprocessOverrides& post = options.postprocess ? *options.postprocess : none_post;
    DetectionSettings s;
    s.limit_type = det.limit_type.value_or(config.limit_type);
    s.limit_side_len = det.limit_side_len.value_or(config.limit_side_len);
    // Records only whether the call set the limit, so it is true even when that value equals the
    // config's; the adaptive limit rule reads this flag.
    s.limit_side_len_from_call = det.limit_side_len.has_value();
    s.mean = det.mean.value_or(config.mean);
    s.std = det.std.value_or(config.std);
    s.threshold = post.threshold.value_or(config.threshold);
    s.box_threshold = post.box_threshold.value_or(config.box_threshold);
    s.max_candidates = post.max_candidates.value_or(config.max_candidates);
    s.unclip_ratio = post.unclip_ratio.value_or(config.unclip_ratio);
    s.use_dilation = post.use_dilation.value_or(config.use_dilation);
    return s;
}

} // namespace vorx
