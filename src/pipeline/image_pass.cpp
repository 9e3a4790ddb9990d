// The per-image pass.
#include "pipeline/image_pass.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "image/ops.hpp"
#include "pipeline/detection.hpp"
#include "pipeline/orientation.hpp"
#include "pipeline/preprocess.hpp"
#include "pipeline/stopwatch.hpp"
#include "pipeline/text_crop.hpp"
#include "pipeline/text_recognition.hpp"
#include "pipeline/word_boxes.hpp"

namespace vorx {

namespace {

struct PassSettings {
    float text_score;
    float min_height;
    float max_side_len;
    float min_side_len;
    float width_height_ratio;
    bool run_doc_orientation;
    bool run_textline_orientation;
    bool want_words;
};

PassSettings resolve_pass_settings(const OcrEngine& engine, const OcrOptions& options) {
    const PipelineConfig& p = engine.pipeline;
    return {
        options.text_score.value_or(p.text_score),
        options.min_height.value_or(p.min_height),
        options.max_side_len.value_or(p.max_side_len),
        options.min_side_len.value_or(p.min_side_len),
        options.width_height_ratio.value_or(p.width_height_ratio),
        options.use_doc_orientation.value_or(false) && engine.doc_orientation.has_value(),
        options.use_textline_orientation.value_or(false) && engine.textline_orientation.has_value(),
        options.output == OutputKind::Words,
    };
}

// The page-orientation stage: the page turned by any class but 0, whatever the score; the
// threshold only decides whether the class is reported. Fills the stage's fields of `out`.
Result<Image, OcrError> orient_page(OrientationClassifier& classifier, const Image& image, bool keep_rotated_image,
                                    OcrOutput& out) {
    VORX_TRY_ASSIGN(const OrientationResult r, classify(classifier, image));
    out.doc_orientation_seconds = r.seconds;
    if (r.class_id == 0) {
        out.doc_orientation_class = 0;
        return image;
    }
    Image page = rotate_by_orientation(image, r.class_id);
    if (keep_rotated_image) out.rotated_image = page;
    out.doc_orientation_class = r.score >= classifier.config.threshold ? r.class_id : 255;
    return page;
}

// Classifies each crop and turns it upside down when the classifier is sure it is; a failed
// classification leaves the crop as it was.
void orient_text_lines(OrientationClassifier& classifier, std::vector<Image>& crops) {
    for (Image& crop : crops) {
        const auto r = classify(classifier, crop);
        if (r.ok() && r->class_id == 2 && r->score >= classifier.config.threshold) {
            crop = rotate_by_orientation(crop, 2);
        }
    }
}

} // namespace

Result<OcrOutput, OcrError> process_image(OcrEngine& engine, const Image& image, const OcrOptions& options) {
    const PassSettings settings = resolve_pass_settings(engine, options);
    if (!engine.det_runner) return Err(OcrError::preprocess("detection model is not loaded"));

    OcrOutput out;
    out.line_y_threshold = engine.pipeline.line_y_threshold;
    out.word_x_threshold = engine.pipeline.word_x_threshold;

    Image page;
    if (settings.run_doc_orientation) {
        VORX_TRY_ASSIGN(page, orient_page(*engine.doc_orientation, image, engine.pipeline.keep_rotated_image, out));
    } else {
        page = image;
    }
    // Restored boxes are clamped to the page as the later stages see it: after a quarter turn
    // its width and height are the input's height and width.
    const uint32_t page_width = page.width;
    const uint32_t page_height = page.height;

    TransformMap transforms;
    VORX_TRY_ASSIGN(Image limited,
                    limit_image_sides(std::move(page), settings.max_side_len, settings.min_side_len, transforms));
    VORX_TRY_ASSIGN(Image prepared,
                    pad_image(std::move(limited), settings.min_height, settings.width_height_ratio, transforms));

    const Stopwatch det_clock;
    VORX_TRY_ASSIGN(const std::vector<Box> boxes, detect_text(prepared, engine.det, options, *engine.det_runner));
    const double det_seconds = det_clock.seconds();
    if (boxes.empty()) return out;
    out.det_seconds = det_seconds;

    // Crops are cut with the prepared page's boxes, from one RGB view of that page.
    if (prepared.format != PixelFormat::Rgb8) prepared = to_rgb8(prepared);
    std::vector<Image> crops;
    crops.reserve(boxes.size());
    for (const Box& box : boxes) {
        VORX_TRY_ASSIGN(Image crop, crop_text_box(prepared, box));
        crops.push_back(std::move(crop));
    }
    if (settings.run_textline_orientation) orient_text_lines(*engine.textline_orientation, crops);

    std::vector<Box> restored = boxes;
    restore_boxes(restored, transforms, page_height, page_width);

    VORX_TRY_ASSIGN(RecognitionOutput recognition, recognize(engine.recognizer, crops, settings.want_words));
    out.rec_seconds = recognition.seconds;
    std::vector<std::vector<WordBox>> word_boxes;
    if (settings.want_words) word_boxes = build_word_boxes(restored, recognition);

    // A region survives unless the text score is above its score (so equality and NaN survive).
    const size_t regions = std::min({restored.size(), recognition.texts.size(), recognition.scores.size()});
    for (size_t i = 0; i < regions; ++i) {
        const float score = recognition.scores[i];
        if (settings.text_score > score) continue;
        out.boxes.push_back(restored[i]);
        out.texts.push_back(std::move(recognition.texts[i]));
        out.scores.push_back(score);
        out.word_boxes.push_back(i < word_boxes.size() ? std::move(word_boxes[i]) : std::vector<WordBox>{});
    }
    return out;
}

} // namespace vorx
