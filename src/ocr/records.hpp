// The records that cross the recognise call: per-call options, the image argument, the
// result rows and the response.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vorx {

struct Point {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const Point&) const = default;
};

// Four corners: top-left, top-right, bottom-right, bottom-left.
using Quad = std::array<Point, 4>;

struct DetectionOverrides {
    std::optional<std::string> limit_type;           // detection.limitType
    std::optional<int32_t> limit_side_len;           // detection.limitSideLen
    std::optional<std::array<float, 3>> mean;
    std::optional<std::array<float, 3>> std;
};

struct PostprocessOverrides {
    std::optional<float> threshold;        // postprocess.threshold
    std::optional<float> box_threshold;    // postprocess.boxThreshold
    std::optional<int32_t> max_candidates; // postprocess.maxCandidates
    std::optional<float> unclip_ratio;     // postprocess.unclipRatio
    std::optional<bool> use_dilation;
};

enum class OutputKind : uint8_t { Lines = 0, Words = 1, Text = 2 };

// Per-call options: every set field overrides the engine's setting for one call.
struct OcrOptions {
    std::optional<DetectionOverrides> detection;
    std::optional<float> line_y_threshold;    // lineYThreshold
    std::optional<float> word_x_threshold;    // wordXThreshold
    std::optional<float> text_score;          // textScore
    std::optional<float> min_height;          // minHeight
    std::optional<float> max_side_len;        // maxSideLen
    std::optional<float> min_side_len;        // minSideLen
    std::optional<float> width_height_ratio;  // widthHeightRatio
    std::optional<PostprocessOverrides> postprocess;
    OutputKind output = OutputKind::Lines;
    std::optional<bool> use_textline_orientation;
    std::optional<bool> use_doc_orientation;
};

// The image of a recognise call: a file path (bytes, not necessarily UTF-8) or the complete
// content of an encoded image file.
struct ImageSource {
    enum class Kind : uint8_t { Path = 0, Bytes = 1 };
    Kind kind = Kind::Path;
    std::string path;
    std::vector<uint8_t> bytes;

    static ImageSource from_path(std::string path) { return {Kind::Path, std::move(path), {}}; }
    static ImageSource from_bytes(std::vector<uint8_t> bytes) { return {Kind::Bytes, {}, std::move(bytes)}; }
};

struct Frame {
    float width = 0.0f;
    float height = 0.0f;
    float top = 0.0f;
    float left = 0.0f;
    bool operator==(const Frame&) const = default;
};

// One result record.
struct TextLine {
    std::string text;
    float score = 0.0f;
    Quad box_points{};
    Frame frame;
};

// The axis-aligned bounds of four corners; NaN coordinates are skipped.
Frame frame_from_points(const Quad& points);

// The recognise call's result: rows (Lines and Words output) or one laid-out text.
struct OcrResponse {
    std::variant<std::vector<TextLine>, std::string> value;

    bool is_lines() const { return value.index() == 0; }
    std::vector<TextLine>& lines() { return std::get<0>(value); }
    const std::vector<TextLine>& lines() const { return std::get<0>(value); }
    std::string& text() { return std::get<1>(value); }
    const std::string& text() const { return std::get<1>(value); }
};

} // namespace vorx
