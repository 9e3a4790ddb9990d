// DB post-processing on the probability map that the reference engine computed for the golden
// invoice page (tests/data/det_736x736_text.output.npy): every rendered line is found, the
// tilted one included, the table rows as one box per cell (the map itself is split at their
// wide gaps), and nothing else; the boxes come sorted by their first corners.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "pipeline/box_geometry.hpp"
#include "pipeline/db_postprocess.hpp"

namespace vorx {
namespace {

// Reads a little-endian float32 .npy file of shape (1, 1, 736, 736) in C order.
std::optional<NdArray> read_golden_map(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 10 || bytes.compare(0, 6, "\x93NUMPY") != 0) return std::nullopt;
    const size_t header_len = uint8_t(bytes[8]) | size_t(uint8_t(bytes[9])) << 8;
    const std::string header = bytes.substr(10, header_len);
    if (header.find("'<f4'") == std::string::npos || header.find("(1, 1, 736, 736)") == std::string::npos ||
        header.find("'fortran_order': False") == std::string::npos)
        return std::nullopt;
    std::vector<float> values(size_t(736) * 736);
    if (bytes.size() != 10 + header_len + values.size() * sizeof(float)) return std::nullopt;
    std::memcpy(values.data(), bytes.data() + 10 + header_len, values.size() * sizeof(float));
    return NdArray::from_shape_vec({1, 1, 736, 736}, std::move(values)).value();
}

bool contains(const Box& box, Point p) {
    bool inside = false;
    for (size_t i = 0; i < 4; ++i) {
        const Point a = box[i], b = box[(i + 1) % 4];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (p.y - a.y) * (b.x - a.x) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

TEST(GoldenDetectionMap, EveryLineAndTableCellGetsOneBox) {
    const auto map = read_golden_map(std::string(VORX_TEST_DATA_DIR) + "/det_736x736_text.output.npy");
    ASSERT_TRUE(map) << "tests/data/det_736x736_text.output.npy is missing or not the expected array";
    DetectionSettings settings;
    settings.threshold = 0.3f;
    settings.box_threshold = 0.5f;
    settings.max_candidates = 1000;
    settings.unclip_ratio = 2.0f;
    settings.use_dilation = true;
    auto boxes = boxes_from_bitmap(*map, settings, 736, 736);
    ASSERT_TRUE(boxes) << boxes.error().to_string();
    sort_boxes_by_corner(*boxes);

    // A point in the middle of each rendered line, or of each cell of the table rows.
    struct Anchor {
        const char* text;
        Point at;
    };
    const Anchor anchors[] = {
        {"INVOICE  No. 2024-0815", {310, 65}},
        {"Date: 14 March 2024", {187, 137}},
        {"Customer: ACME Trading Co., Ltd.", {275, 187}},
        {"header: name", {100, 265}}, {"header: quantity", {244, 265}}, {"header: amount", {344, 265}},
        {"row 1: name", {110, 322}}, {"row 1: 1", {237, 322}}, {"row 1: 5999.00", {333, 322}},
        {"row 2: name", {96, 373}}, {"row 2: 2", {222, 373}}, {"row 2: 128.50", {322, 373}},
        {"Total: 6255.00 CNY", {218, 442}},
        {"Thank you for your business!", {214, 535}},
        {"Rotated 12 degrees", {484, 625}},
        {"small print 8pt", {531, 708}},
    };
    ASSERT_EQ(boxes->size(), std::size(anchors));
    for (const Anchor& anchor : anchors) {
        size_t holders = 0;
        for (const Box& box : *boxes) holders += contains(box, anchor.at);
        EXPECT_EQ(holders, 1u) << anchor.text;
    }
    for (size_t i = 1; i < boxes->size(); ++i) {
        const Point a = (*boxes)[i - 1][0], b = (*boxes)[i][0];
        EXPECT_TRUE(int(a.y) < int(b.y) || (int(a.y) == int(b.y) && int(a.x) <= int(b.x))) << i;
    }
    // The tilted line's box follows the text: its top edge rises about 12 degrees.
    const Box& tilted = (*boxes)[14];
    ASSERT_TRUE(contains(tilted, anchors[14].at));
    const float slope = std::atan2(tilted[1].y - tilted[0].y, tilted[1].x - tilted[0].x) * 57.29578f;
    EXPECT_NEAR(slope, -12.0f, 1.5f);
}

} // namespace
} // namespace vorx
