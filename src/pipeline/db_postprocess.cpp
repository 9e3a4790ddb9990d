// The DB post-processing sequence over one probability map.
#include "pipeline/db_postprocess.hpp"

#include <algorithm>
#include <limits>

#include "pipeline/binary_map.hpp"
#include "pipeline/box_geometry.hpp"
#include "pipeline/box_score.hpp"
#include "pipeline/contours.hpp"
#include "pipeline/min_area_rect.hpp"
#include "pipeline/unclip.hpp"

namespace vorx {
namespace {

// A rectangle whose shorter side is below this is no text box.
constexpr int32_t kMinRectSide = 3;

// The rectangle of `points` and its corners, or nothing when it is too thin.
Result<std::optional<Box>, OcrError> thick_rect_corners(std::span<const Point> points) {
    auto rect = min_area_rect(points);
    if (!rect) return Err(OcrError::image(rect.take_error()));
    if (std::min(rect->width, rect->height) < kMinRectSide) return std::optional<Box>{};
    return std::optional<Box>{rect_corners(*rect)};
}

} // namespace

Result<std::vector<Box>, OcrError> boxes_from_bitmap(const NdArray& map, const DetectionSettings& settings,
                                                     uint32_t page_width, uint32_t page_height) {
    if (map.ndim() != 4) return Err(OcrError::invalid_input_shape());
    const size_t n = map.dim(0), c = map.dim(1), hm = map.dim(2), wm = map.dim(3);
    // No rows or columns, and also no first image or channel to read: nothing is detected.
    if (hm == 0 || wm == 0 || n == 0 || c == 0) return std::vector<Box>{};
    // Map coordinates are 32-bit; a larger map cannot come from a real network.
    if (hm > size_t(std::numeric_limits<int32_t>::max()) / wm) return Err(OcrError::invalid_input_shape());
    const auto width = static_cast<int32_t>(wm);
    const auto height = static_cast<int32_t>(hm);
    const ProbabilityMap probabilities{map.data().first(hm * wm), width, height};

    std::vector<uint8_t> bitmap = threshold_map(probabilities.values, settings.threshold);
    if (settings.use_dilation) bitmap = dilate_map(bitmap, width, height);
    std::vector<Contour> contours = find_contours(bitmap, width, height);
    sort_contours_by_area_desc(contours);

    // A negative limit, sign-extended to 64 bits, is a count beyond any list: no limit.
    const auto limit = static_cast<uint64_t>(static_cast<int64_t>(settings.max_candidates));
    const size_t examined = static_cast<size_t>(std::min<uint64_t>(limit, contours.size()));
    const float sx = static_cast<float>(page_width) / static_cast<float>(wm);
    const float sy = static_cast<float>(page_height) / static_cast<float>(hm);

    std::vector<Box> boxes;
    boxes.reserve(std::min<size_t>(examined, 100));
    std::vector<Point> points;
    for (size_t i = 0; i < examined; ++i) {
        const Contour& contour = contours[i];
        if (contour.size() < 4) continue;
        points.clear();
        for (const MapPoint& p : contour) points.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
        VORX_TRY_ASSIGN(const std::optional<Box> rect, thick_rect_corners(points));
        if (!rect) continue;
        const float score = box_score(*rect, probabilities);
        if (settings.box_threshold > score) continue;
        const std::vector<Point> unclipped = unclip_box(*rect, double{settings.unclip_ratio});
        if (unclipped.size() < 4) continue;
        VORX_TRY_ASSIGN(const std::optional<Box> expanded, thick_rect_corners(unclipped));
        if (!expanded) continue;
        Box box = order_box_points(*expanded);
        for (Point& p : box) {
            p.x *= sx;
            p.y *= sy;
        }
        box = clip_box_points(order_box_points(box), page_width, page_height);
        if (!passes_size_test(box)) continue;
        boxes.push_back(box);
    }
    return boxes;
}

} // namespace vorx
