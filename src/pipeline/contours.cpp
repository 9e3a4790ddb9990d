// Component labelling with an explicit stack, boundary extraction and the area order.
#include "pipeline/contours.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vorx {
namespace {

// Index of map pixel (x, y) in row-major order.
size_t pixel_index(int32_t x, int32_t y, int32_t width) {
    return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
}

// Labels 4-connected foreground components 1, 2, ... in raster order of their first pixel.
// A pixel takes its label when popped, not when pushed, so it may be pushed more than once.
int32_t label_components(std::span<const uint8_t> bitmap, int32_t width, int32_t height,
                         std::vector<int32_t>& labels) {
    labels.assign(bitmap.size(), 0);
    std::vector<MapPoint> stack;
    stack.reserve(256);
    int32_t next = 0;
    for (int32_t sy = 0; sy < height; ++sy)
        for (int32_t sx = 0; sx < width; ++sx) {
            const size_t seed = pixel_index(sx, sy, width);
            if (bitmap[seed] < 128 || labels[seed] != 0) continue;
            ++next;
            stack.push_back({sx, sy});
            while (!stack.empty()) {
                const MapPoint p = stack.back();
                stack.pop_back();
                const size_t i = pixel_index(p.x, p.y, width);
                if (labels[i] != 0 || bitmap[i] < 128) continue;
                labels[i] = next;
                if (p.x + 1 < width) stack.push_back({p.x + 1, p.y});
                if (p.x > 0) stack.push_back({p.x - 1, p.y});
                if (p.y + 1 < height) stack.push_back({p.x, p.y + 1});
                if (p.y > 0) stack.push_back({p.x, p.y - 1});
            }
        }
    return next;
}

// True unless all four neighbours lie inside the map and carry the pixel's label.
bool is_boundary(const std::vector<int32_t>& labels, int32_t width, int32_t height, int32_t x, int32_t y) {
    if (x == 0 || y == 0 || x + 1 >= width || y + 1 >= height) return true;
    const size_t i = pixel_index(x, y, width);
    const int32_t label = labels[i];
    return labels[i - 1] != label || labels[i + 1] != label || labels[i - static_cast<size_t>(width)] != label ||
           labels[i + static_cast<size_t>(width)] != label;
}

} // namespace

std::vector<Contour> find_contours(std::span<const uint8_t> bitmap, int32_t width, int32_t height) {
    std::vector<int32_t> labels;
    const int32_t count = label_components(bitmap, width, height, labels);
    // Every component's boundary in two raster passes over the label map (count, then fill),
    // instead of one pass per component: the points come out in the same raster order.
    std::vector<uint32_t> boundary_count(static_cast<size_t>(count) + 1, 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const int32_t label = labels[pixel_index(x, y, width)];
            if (label != 0 && is_boundary(labels, width, height, x, y)) ++boundary_count[static_cast<size_t>(label)];
        }
    // Slot of each label in the result, or -1 when it has fewer than 3 boundary points.
    std::vector<int32_t> slot(boundary_count.size(), -1);
    std::vector<Contour> contours;
    contours.reserve(50);
    for (size_t label = 1; label < boundary_count.size(); ++label) {
        if (boundary_count[label] < 3) continue;
        slot[label] = static_cast<int32_t>(contours.size());
        contours.emplace_back().reserve(boundary_count[label]);
    }
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const int32_t label = labels[pixel_index(x, y, width)];
            if (label == 0) continue;
            const int32_t s = slot[static_cast<size_t>(label)];
            if (s >= 0 && is_boundary(labels, width, height, x, y)) contours[static_cast<size_t>(s)].push_back({x, y});
        }
    return contours;
}

float contour_area(const Contour& contour) {
    const size_t n = contour.size();
    if (n < 3) return 0.0f;
    float sum = 0.0f;
    for (size_t i = 1; i <= n; ++i) {
        const MapPoint a = contour[i - 1];
        const MapPoint b = contour[i % n];
        sum += static_cast<float>(a.x) * static_cast<float>(b.y) - static_cast<float>(a.y) * static_cast<float>(b.x);
    }
    return std::fabs(0.5f * sum);
}

void sort_contours_by_area_desc(std::vector<Contour>& contours) {
    // Areas are finite (products of map coordinates), so ">" is a strict weak order.
    std::vector<float> area(contours.size());
    std::vector<size_t> order(contours.size());
    for (size_t i = 0; i < contours.size(); ++i) area[i] = contour_area(contours[i]);
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return area[a] > area[b]; });
    std::vector<Contour> sorted;
    sorted.reserve(contours.size());
    for (size_t i : order) sorted.push_back(std::move(contours[i]));
    contours = std::move(sorted);
}

} // namespace vorx
