// OcrConfig: everything the engine is built from. OcrConfig::create fills every setting with
// its default from the three paths; a library user may change fields before building the engine.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorx {

struct DetectionConfig {
    std::string model_path;
    std::string limit_type = "min";  // "min" or "max": the rule of the detection resize
    int32_t limit_side_len = 736;
    std::array<float, 3> mean{0.5f, 0.5f, 0.5f};
    std::array<float, 3> std{0.5f, 0.5f, 0.5f};
    float threshold = 0.3f;      // probability above which a map pixel is text
    float box_threshold = 0.5f;  // lowest mean probability of a kept box
    int32_t max_candidates = 1000;
    float unclip_ratio = 2.0f;
    bool use_dilation = true;
};

struct RecognitionConfig {
    std::string model_path;
    std::optional<std::string> rec_keys_path;     // the dictionary file
    std::array<int32_t, 3> rec_image_shape{3, 48, 320};  // channels, height, width
    int32_t batch_size = 6;
};

struct PipelineConfig {
    std::optional<float> line_y_threshold;  // lineYThreshold
    std::optional<float> word_x_threshold;  // wordXThreshold
    float text_score = 0.5f;                // textScore
    float min_height = 30.0f;               // minHeight
    float width_height_ratio = 8.0f;        // widthHeightRatio; -1 turns the ratio test off
    float max_side_len = 2000.0f;           // maxSideLen
    float min_side_len = 30.0f;             // minSideLen
    bool keep_rotated_image = false;
};

struct OrientationClassifierConfig {
    std::string model_path;
    int32_t input_height = 0;
    int32_t input_width = 0;
    float threshold = 0.0f;
};

struct TextlineOrientationConfig {
    std::string model_path;
    int32_t input_height = 0;
    int32_t input_width = 0;
    float threshold = 0.0f;
};

struct OcrConfig {
    DetectionConfig det;
    RecognitionConfig rec;
    PipelineConfig pipeline;
    std::optional<OrientationClassifierConfig> doc_orientation;
    std::optional<TextlineOrientationConfig> textline_orientation;

    // The default configuration for the given model and dictionary paths. Checks nothing.
    static OcrConfig create(std::string det_model_path, std::string rec_model_path, std::string dict_path) {
        OcrConfig config;
        config.det.model_path = std::move(det_model_path);
        config.rec.model_path = std::move(rec_model_path);
        config.rec.rec_keys_path = std::move(dict_path);
        return config;
    }
};

// True unless `limit_type` is exactly "min" or "max".
inline bool is_invalid_limit_type(std::string_view limit_type) {
    return limit_type != "min" && limit_type != "max";
}

} // namespace vorx
