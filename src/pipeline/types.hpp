// Values that pass between the stages of the per-image pass.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "image/image.hpp"
#include "ocr/records.hpp"

namespace vorx {

// A text region: four corners, top-left, top-right, bottom-right, bottom-left.
using Box = Quad;

// What preprocessing did to the page, by step name ("preprocess", "padding_1") and parameter
// ("ratio_w", "ratio_h", "left", "top"); both levels in ascending key order.
using TransformMap = std::map<std::string, std::map<std::string, float>>;

struct RotatedRect {
    Point center;
    int32_t width = 0;
    int32_t height = 0;
    float angle = 0.0f;  // degrees
};

struct OrientationResult {
    double seconds = 0.0;
    float score = 0.0f;
    uint8_t class_id = 0;  // 0 ... 3
};

enum class WordClass : uint8_t { Cjk = 0, Other = 1 };

struct WordSegmentation {
    std::vector<std::vector<std::string>> words;       // per word, its characters
    std::vector<std::vector<uint32_t>> word_columns;  // per word, the model step of each character
    std::vector<WordClass> word_classes;
    std::vector<float> char_scores;  // the row's confidence list
    float column_count = 0.0f;
};

struct RecognitionOutput {
    std::vector<std::string> texts;
    std::vector<float> scores;
    std::vector<std::optional<WordSegmentation>> word_segmentation;
    double seconds = 0.0;
};

struct WordBox {
    std::string text;
    float score = 0.0f;
    Quad points{};
};

// The result of one per-image pass.
struct OcrOutput {
    std::optional<Image> rotated_image;
    std::vector<Box> boxes;  // input-image coordinates
    std::vector<std::string> texts;
    std::vector<float> scores;
    std::vector<std::vector<WordBox>> word_boxes;
    std::optional<float> line_y_threshold;
    std::optional<float> word_x_threshold;
    double det_seconds = 0.0;
    double rec_seconds = 0.0;
    double doc_orientation_seconds = 0.0;
    uint8_t doc_orientation_class = 255;
};

} // namespace vorx
