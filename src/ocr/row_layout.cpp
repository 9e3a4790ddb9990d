// Row formation and merging, in 32-bit float arithmetic in the written order.
#include "ocr/row_layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "ocr/float_order.hpp"

namespace vorx {
namespace {

// For example, top 10 and height 20 give a centre of 20.
float centre_y(const Frame& frame) { return (frame.height * 0.5f) + frame.top; }

} // namespace

void sort_f32_ascending(std::vector<float>& values) {
    std::stable_sort(values.begin(), values.end(), float_before);
}

void sort_lines_by_left(std::vector<TextLine>& lines) {
    std::stable_sort(lines.begin(), lines.end(),
                     [](const TextLine& a, const TextLine& b) { return float_before(a.frame.left, b.frame.left); });
}

// The list must be non-empty, or the index is out of range. A single value needs no sort. For
// example, heights {10, 30, 20, 40} sort to {10, 20, 30, 40}, and index 4 / 2 = 2 gives 30.
float median_height(std::vector<float> heights) {
    if (heights.size() > 1) sort_f32_ascending(heights);
    return heights[heights.size() / 2];
}

std::vector<std::vector<size_t>> form_rows(std::span<const Frame> frames, float factor) {
    std::vector<std::vector<size_t>> rows;
    if (frames.empty()) return rows;

    std::vector<float> heights(frames.size());
    std::transform(frames.begin(), frames.end(), heights.begin(), [](const Frame& f) { return f.height; });
    // For example, heights 20, 22 and 40 have a median of 22, so a factor of 0.5 gives a threshold
    // of 11.
    const float threshold = factor * median_height(std::move(heights));

    std::vector<size_t> order(frames.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Records are visited by top, then by left. The sort is stable, so equal keys keep their input
    // order, and NaN tops sort last.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return float_pair_before(frames[a].top, frames[a].left, frames[b].top, frames[b].left);
    });

    // Only the last row opened is considered; its mean centre moves as members join.
    float centre_sum = 0.0f;
    for (const size_t index : order) {
        const float centre = centre_y(frames[index]);
        if (!rows.empty()) {
            // The open row always holds at least one member here, so the divisor is at least 1.
            const float mean = centre_sum / static_cast<float>(rows.back().size());
            const float distance = std::fabs(centre - mean);
            // With a mean of 20 and a threshold of 11, a centre of 30 joins the row (distance 10),
            // while 32 opens a new one (distance 12). A NaN distance fails the test and also opens
            // a new row.
            if (threshold >= distance) {
                rows.back().push_back(index);
                centre_sum += centre;
                continue;
            }
        }
        rows.push_back({index});
        // Restarts the running sum at the new row's only centre.
        centre_sum = 0.0f + centre;
    }
    return rows;
}

// The score starts at 1.0, so the merged score never exceeds 1.0. The left/top bounds start at
// +inf and the right/bottom bounds at −inf, so the first member sets all four.
TextLine merge_records(std::vector<TextLine> members, std::string_view separator) {
    if (members.size() > 1) sort_lines_by_left(members);
    constexpr float inf = std::numeric_limits<float>::infinity();
    TextLine merged;
    merged.score = 1.0f;
    float left = inf, top = inf, right = -inf, bottom = -inf;
    for (size_t i = 0; i < members.size(); ++i) {
        const TextLine& member = members[i];
        if (i > 0) merged.text += separator;
        merged.text += member.text;
        // fmin and fmax take the number when one operand is NaN.
        merged.score = std::fmin(merged.score, member.score);
        left = std::fmin(left, member.frame.left);
        top = std::fmin(top, member.frame.top);
        // The box is the union of the member frames. For example, left 0 with width 50 and left 60
        // with width 30 give left 0 and right 90.
        right = std::fmax(right, member.frame.left + member.frame.width);
        bottom = std::fmax(bottom, member.frame.top + member.frame.height);
    }
    merged.box_points = {Point{left, top}, Point{right, top}, Point{right, bottom}, Point{left, bottom}};
    // The frame is rederived from the new corners so that it follows the same rule as every other
    // record.
    merged.frame = frame_from_points(merged.box_points);
    return merged;
}

TextLine merge_row(std::vector<TextLine> row) { return merge_records(std::move(row), " "); }

std::vector<TextLine> layout_lines(const OcrOutput& output, const OcrOptions& options) {
    // Only as many records as the shortest of the three lists are built. Extra entries in the
    // longer lists are dropped.
    const size_t count = std::min({output.boxes.size(), output.texts.size(), output.scores.size()});
    std::vector<TextLine> records(count);
    std::vector<Frame> frames(count);
    for (size_t i = 0; i < count; ++i) {
        records[i] = TextLine{output.texts[i], output.scores[i], output.boxes[i], frame_from_points(output.boxes[i])};
        frames[i] = records[i].frame;
    }

    std::vector<TextLine> lines;
    // form_rows places each index in exactly one row, so no record is moved out twice.
    for (const std::vector<size_t>& row : form_rows(frames, options.line_y_threshold.value_or(kDefaultLineYThreshold))) {
        std::vector<TextLine> members;
        members.reserve(row.size());
        for (const size_t index : row) members.push_back(std::move(records[index]));
        lines.push_back(merge_row(std::move(members)));
    }
    return lines;
}

} // namespace vorx
