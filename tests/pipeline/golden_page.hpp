// What the golden invoice page (tests/data/det_736x736_text.png) holds: a point in the middle
// of each rendered line, or of each cell of its table rows, top to bottom, and the check that
// a list of detected boxes finds each of them once and nothing else.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

#include "pipeline/types.hpp"

namespace vorx::testing {

struct GoldenAnchor {
    const char* text;
    Point at;
};

inline constexpr GoldenAnchor kGoldenAnchors[] = {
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
inline constexpr size_t kTiltedAnchor = 14;

inline bool box_contains(const Box& box, Point p) {
    bool inside = false;
    for (size_t i = 0; i < 4; ++i) {
        const Point a = box[i], b = box[(i + 1) % 4];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (p.y - a.y) * (b.x - a.x) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

// Every line and table cell in exactly one box, no other box, boxes sorted by their first
// corners, and the tilted line's box rising about 12 degrees.
inline void expect_golden_boxes(const std::vector<Box>& boxes) {
    ASSERT_EQ(boxes.size(), std::size(kGoldenAnchors));
    for (const GoldenAnchor& anchor : kGoldenAnchors) {
        size_t holders = 0;
        for (const Box& box : boxes) holders += box_contains(box, anchor.at);
        EXPECT_EQ(holders, 1u) << anchor.text;
    }
    for (size_t i = 1; i < boxes.size(); ++i) {
        const Point a = boxes[i - 1][0], b = boxes[i][0];
        EXPECT_TRUE(int(a.y) < int(b.y) || (int(a.y) == int(b.y) && int(a.x) <= int(b.x))) << i;
    }
    const Box& tilted = boxes[kTiltedAnchor];
    ASSERT_TRUE(box_contains(tilted, kGoldenAnchors[kTiltedAnchor].at));
    const float slope = std::atan2(tilted[1].y - tilted[0].y, tilted[1].x - tilted[0].x) * 57.29578f;
    EXPECT_NEAR(slope, -12.0f, 1.5f);
}

} // namespace vorx::testing
