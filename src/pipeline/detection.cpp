// The detection stage: resize, normalise, run, post-process, sort.
#include "pipeline/detection.hpp"

#include "pipeline/box_geometry.hpp"
#include "pipeline/db_postprocess.hpp"
#include "pipeline/detection_input.hpp"
#include "pipeline/detection_settings.hpp"

namespace vorx {

Result<std::vector<Box>, OcrError> detect_text(const Image& page, const DetectionConfig& config,
                                               const OcrOptions& options, Model& det_model) {
    // One set of settings drives the resize, the normalisation and the post-processing.
    const DetectionSettings settings = resolve_detection_settings(config, options);
    VORX_TRY_ASSIGN(const Image resized, resize_for_detection(page, settings.limit_type, settings.limit_side_len,
                                                              settings.limit_side_len_from_call));
    VORX_TRY_ASSIGN(const NdArray map, det_model.run(normalize_for_detection(resized, settings.mean, settings.std)));
    // The original page size is passed so that boxes are scaled from map coordinates back to the
    // page, not to the resized image.
    VORX_TRY_ASSIGN(std::vector<Box> boxes, boxes_from_bitmap(map, settings, page.width, page.height));
    // Sorting comes last because post-processing yields boxes in descending contour area.
    sort_boxes_by_corner(boxes);
    return boxes;
}

} // namespace vorx
