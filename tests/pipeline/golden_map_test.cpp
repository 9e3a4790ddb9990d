// The golden invoice page against the reference engine's own vectors: the network input made
// from tests/data/det_736x736_text.png is the reference input to the bit, and DB
// post-processing of the reference output map (tests/data/det_736x736_text.output.npy) finds
// every rendered line, the tilted one included, the table rows as one box per cell (the map
// itself is split at their wide gaps), and nothing else, sorted by their first corners.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>

#include "golden_page.hpp"
#include "image/decode/load_image.hpp"
#include "pipeline/box_geometry.hpp"
#include "pipeline/db_postprocess.hpp"
#include "pipeline/detection_input.hpp"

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

// FNV-1a over the bytes of the floats.
uint64_t fnv1a(std::span<const float> values) {
    uint64_t hash = 0xcbf29ce484222325ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(values.data());
    for (size_t i = 0; i < values.size_bytes(); ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

TEST(GoldenDetectionInput, MatchesTheReferenceInputBitForBit) {
    auto page = load_image_file(std::string(VORX_TEST_DATA_DIR) + "/det_736x736_text.png");
    ASSERT_TRUE(page) << page.error().message;
    auto resized = resize_for_detection(*page, "min", 736, false);
    ASSERT_TRUE(resized);
    const NdArray input = normalize_for_detection(*resized, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f});
    ASSERT_EQ(input.shape(), (std::vector<size_t>{1, 3, 736, 736}));
    // The hash of the reference engine's input array, det_736x736_text.input.npy.
    EXPECT_EQ(fnv1a(input.data()), 0xa5e39b8dc35faf09ull);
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
    testing::expect_golden_boxes(*boxes);
}

} // namespace
} // namespace vorx
