// Components and boundary points: 4-connectivity, boundary counts, dropped small components,
// agreement with a per-label reference on random bitmaps, and the area order.
#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "builders.hpp"
#include "pipeline/binary_map.hpp"
#include "pipeline/contours.hpp"

namespace vorx {
namespace {

using testing::bitmap_from_rows;
using testing::fill_rect;

// The block covers x 5..14 and y 3..12, so its boundary is the 10 x 10 square's rim: 4 x 10 - 4
// corners counted twice = 36 points, and the 64 inner pixels are left out.
TEST(FindContours, AFilledTenByTenBlockHas36BoundaryPointsInRasterOrder) {
    std::vector<uint8_t> bitmap(20 * 16, 0);
    fill_rect<uint8_t>(bitmap, 20, 5, 3, 15, 13, 255);
    const auto contours = find_contours(bitmap, 20, 16);
    ASSERT_EQ(contours.size(), 1u);
    const Contour& c = contours[0];
    ASSERT_EQ(c.size(), 36u);
    for (const MapPoint& p : c) EXPECT_TRUE(p.x == 5 || p.x == 14 || p.y == 3 || p.y == 12) << p.x << "," << p.y;
    // Strict raster order also proves that no boundary point is listed twice.
    for (size_t i = 1; i < c.size(); ++i)
        EXPECT_TRUE(c[i - 1].y < c[i].y || (c[i - 1].y == c[i].y && c[i - 1].x < c[i].x));
    EXPECT_EQ(c.front(), (MapPoint{5, 3}));
    EXPECT_EQ(c.back(), (MapPoint{14, 12}));
}

struct ComponentCase {
    const char* name;
    std::vector<std::string> rows;
    // A kept contour needs at least three points, so single pixels and pairs leave no entry here.
    std::vector<size_t> sizes;  // boundary points per kept contour, in label order
};

// Cases: the ring holds 16 edge pixels, and its one-pixel island is dropped; in the last case the
// 2x2 block at the top right starts first in raster order and gets label 1 although the five-pixel
// L is larger, hence {4, 5}.
TEST(FindContours, CountsComponentsAndTheirBoundaryPoints) {
    const ComponentCase cases[] = {
        {"one and two pixels are dropped", {"#...", "....", "..##"}, {}},
        {"a 2x2 block keeps all four", {"....", ".##.", ".##.", "...."}, {4}},
        {"corner-touching blocks stay apart", {"##..", "##..", "..##", "..##"}, {4, 4}},
        {"an L of three pixels", {"##", "#."}, {3}},
        {"pixels on the map edge are boundary", {"###", "###", "###"}, {8}},
        {"a ring and its hole's island", {"#####", "#...#", "#.#.#", "#...#", "#####"}, {16}},
        {"labels follow the first pixel in raster order", {"...##", "#..##", "##...", "##..."}, {4, 5}},
    };
    for (const auto& c : cases) {
        // Width comes from the first row, so every row of a case must be the same length.
        const auto contours = find_contours(bitmap_from_rows(c.rows), int32_t(c.rows[0].size()), int32_t(c.rows.size()));
        std::vector<size_t> sizes;
        for (const auto& contour : contours) sizes.push_back(contour.size());
        EXPECT_EQ(sizes, c.sizes) << c.name;
    }
}

TEST(FindContours, ValuesFrom128UpAreForeground) {
    // Row 0 is 127, 128, 200 and row 1 is 0, 128, 255: 127 stays background and the four values
    // from 128 up form a 2x2 block at x 1..2.
    const std::vector<uint8_t> bitmap{127, 128, 200, 0, 128, 255};
    const auto contours = find_contours(bitmap, 3, 2);
    ASSERT_EQ(contours.size(), 1u);
    EXPECT_EQ(contours[0], (Contour{{1, 0}, {2, 0}, {1, 1}, {2, 1}}));
}

// The straightforward version: labels by a breadth-first flood in raster order, then one full
// pass over the label map per label.
std::vector<Contour> reference_contours(const std::vector<uint8_t>& bitmap, int32_t w, int32_t h) {
    std::vector<int32_t> labels(bitmap.size(), 0);
    int32_t count = 0;
    for (int32_t i = 0; i < w * h; ++i) {
        // Zero marks an unlabelled pixel, so labels start at 1 and a background pixel keeps 0.
        if (bitmap[i] < 128 || labels[i] != 0) continue;
        labels[i] = ++count;
        std::deque<int32_t> queue{i};
        while (!queue.empty()) {
            const int32_t p = queue.front();
            queue.pop_front();
            const int32_t x = p % w, y = p / w;
            const int32_t next[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
            for (const auto& n : next) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h) continue;
                const int32_t q = n[1] * w + n[0];
                // Labelling on enqueue rather than on dequeue stops a pixel from entering the
                // queue twice through two neighbours.
                if (bitmap[q] >= 128 && labels[q] == 0) {
                    labels[q] = count;
                    queue.push_back(q);
                }
            }
        }
    }
    std::vector<Contour> contours;
    for (int32_t label = 1; label <= count; ++label) {
        Contour c;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                if (labels[y * w + x] != label) continue;
                // A pixel is inner only when it is off the map edge and all four neighbours share
                // its label; any other pixel of the label is a boundary point.
                const bool inner = y > 0 && x > 0 && x + 1 < w && y + 1 < h && labels[(y - 1) * w + x] == label &&
                                   labels[y * w + x + 1] == label && labels[(y + 1) * w + x] == label &&
                                   labels[y * w + x - 1] == label;
                if (!inner) c.push_back({x, y});
            }
        // The same three-point minimum as find_contours, so small components drop out of both
        // lists alike.
        if (c.size() >= 3) contours.push_back(c);
    }
    return contours;
}

TEST(FindContours, MatchesThePerLabelReferenceOnRandomBitmaps) {
    // The fixed seed makes every run draw the same 60 bitmaps, so a failing round number can be
    // reproduced.
    std::mt19937 rng(12345);
    for (int round = 0; round < 60; ++round) {
        const int32_t w = 1 + int32_t(rng() % 40), h = 1 + int32_t(rng() % 40);
        // Density ranges from 0.2 to 0.794 in steps of 0.006.
        const double density = 0.2 + 0.6 * (rng() % 100) / 100.0;
        std::bernoulli_distribution set(density);
        std::vector<uint8_t> bitmap(size_t(w) * h);
        for (auto& b : bitmap) b = set(rng) ? 255 : 0;
        // Dilated rounds merge pixels into larger solid components with inner points, which sparse
        // random bitmaps rarely have.
        if (round % 2 == 1) bitmap = dilate_map(bitmap, w, h);
        // Vector equality checks the contour order and each point's order, not just the counts.
        EXPECT_EQ(find_contours(bitmap, w, h), reference_contours(bitmap, w, h)) << "round " << round;
    }
}

TEST(ContourArea, IsTheAbsoluteShoelaceAreaOfThePointsInTheirOrder) {
    EXPECT_EQ(contour_area({{0, 0}, {4, 0}, {4, 3}, {0, 3}}), 12.0f);
    // Reversing the winding flips the sign of the sum; the absolute value gives 12 both ways.
    EXPECT_EQ(contour_area({{0, 0}, {0, 3}, {4, 3}, {4, 0}}), 12.0f);
    // A 3 x 3 block's boundary in raster order zigzags across the block: its terms cancel.
    EXPECT_EQ(contour_area({{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}), 0.0f);
    EXPECT_EQ(contour_area({{0, 0}, {5, 5}}), 0.0f);
}

TEST(SortContoursByAreaDesc, LargestFirstAndTiesKeepTheirOrder) {
    std::vector<Contour> contours{
        {{0, 0}, {1, 0}, {1, 1}, {0, 1}},  // area 1
        {{0, 0}, {3, 0}, {3, 3}, {0, 3}},  // area 9
        {{5, 5}, {6, 5}, {6, 6}, {5, 6}},  // area 1, after the first
        {{0, 0}, {2, 0}, {2, 2}, {0, 2}},  // area 4
    };
    const auto original = contours;
    sort_contours_by_area_desc(contours);
    // Areas 1, 9, 1, 4 sort to 9, 4, 1, 1, and the two areas of 1 keep their input order, 0 before
    // 2.
    EXPECT_EQ(contours, (std::vector<Contour>{original[1], original[3], original[0], original[2]}));
}

} // namespace
} // namespace vorx
