// The detection settings in force for one call: each field from the call's options when set
// there, else from the engine's DetectionConfig.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ocr/config.hpp"
#include "ocr/records.hpp"

namespace vorx {

struct DetectionSettings {
    std::string limit_type;
    int32_t limit_side_len = 0;
    bool limit_side_len_from_call = false;  // the "max" rule's adaptive limit depends on it
    std::array<float, 3> mean{};
    std::array<float, 3> std{};
    float threshold = 0.0f;
    float box_threshold = 0.0f;
    int32_t max_candidates = 0;
    float unclip_ratio = 0.0f;
    bool use_dilation = false;
};

DetectionSettings resolve_detection_settings(const DetectionConfig& config, const OcrOptions& options);

} // namespace vorx
