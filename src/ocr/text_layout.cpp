// The text layout, in 32-bit float arithmetic in the written order. Its sorts use the same NaN
// order as the other layouts, so a NaN coordinate places its text somewhere rather than stopping
// the process.
#include "ocr/text_layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/numeric.hpp"
#include "ocr/float_order.hpp"
#include "ocr/row_layout.hpp"

namespace vorx {
namespace {

struct LayoutItem {
    std::string text;
    float x;
    float y;
    float width;
    float height;
};

LayoutItem make_item(const Box& box, const std::string& text) {
    const auto& [p0, p1, p2, p3] = box;
    // fmax takes the number when one operand is NaN.
    return {text, p0.x, p0.y, std::fmax(std::fabs(p1.x - p0.x), std::fabs(p2.x - p3.x)),
            std::fmax(std::fabs(p3.y - p0.y), std::fabs(p2.y - p1.y))};
}

void sort_items_by_top_left(std::vector<LayoutItem>& items) {
    std::stable_sort(items.begin(), items.end(), [](const LayoutItem& a, const LayoutItem& b) {
        return float_pair_before(a.y, a.x, b.y, b.x);
    });
}

void sort_items_by_left(std::vector<LayoutItem>& items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const LayoutItem& a, const LayoutItem& b) { return float_before(a.x, b.x); });
}

struct Line {
    std::vector<LayoutItem> items;
    float y_sum = 0.0f;
};

// Items sorted by top-left y, then x; each joins the current line when its y lies within the
// threshold of the line's mean y, and opens a new line otherwise.
std::vector<Line> form_lines(std::vector<LayoutItem> items, float threshold) {
    if (items.size() > 1) sort_items_by_top_left(items);
    std::vector<Line> lines;
    for (LayoutItem& item : items) {
        if (!lines.empty()) {
            Line& current = lines.back();
            const float mean = current.y_sum / static_cast<float>(current.items.size());
            if (std::fabs(item.y - mean) <= threshold) {
                current.y_sum += item.y;
                current.items.push_back(std::move(item));
                continue;
            }
        }
        const float y = item.y;
        lines.push_back(Line{{std::move(item)}, y});
    }
    return lines;
}

float mean_y(const Line& line) {
    float sum = -0.0f;
    for (const LayoutItem& item : line.items) sum += item.y;
    return sum / static_cast<float>(line.items.size());
}

size_t count_of(float rounded, size_t cap) { return static_cast<size_t>(std::min<uint64_t>(to_u64(rounded), cap)); }

// The blank lines before a line whose mean y lies `gap` below the previous line's: none up to
// 1.5 median heights, then one less than the gap's number of median heights beyond the first.
size_t blank_lines_before(float gap, float median) {
    if (!(gap > 1.5f * median)) return 0;
    const size_t k = count_of(round_half_away((gap - median) / median), kMaxBlankLinesPerGap + 1);
    return k >= 2 ? k - 1 : 0;
}

// What places a text on its line: the page's leftmost x, the estimated width of one byte of
// text, and the gap below which neighbours are set one space apart.
struct Columns {
    float leftmost;
    float char_width;
    float word_gap;
};

// Writes the line's texts left to right, each after the spaces that bring it near its column,
// and a newline.
void write_line(std::vector<LayoutItem>& items, const Columns& columns, std::string& out) {
    if (items.size() > 1) sort_items_by_left(items);
    float column = 0.0f;  // bytes written on this line so far
    float previous_right = 0.0f;
    for (size_t i = 0; i < items.size(); ++i) {
        const LayoutItem& item = items[i];
        const float relative = (item.x - columns.leftmost) / columns.char_width;
        float spaces;
        if (i == 0) {
            spaces = round_half_away(std::fmax(relative, 0.0f));
        } else if (columns.word_gap > item.x - previous_right) {
            spaces = 1.0f;
        } else {
            spaces = std::fmax(round_half_away(relative - column), 1.0f);
        }
        const size_t space_count = count_of(spaces, kMaxSpacesPerGap);
        out.append(space_count, ' ');
        out += item.text;
        column += static_cast<float>(space_count + item.text.size());
        previous_right = item.x + item.width;
    }
    out += '\n';
}

} // namespace

std::string layout_text(const OcrOutput& output, const OcrOptions& options) {
    const size_t count = std::min(output.boxes.size(), output.texts.size());
    if (count == 0) return {};

    std::vector<LayoutItem> items;
    items.reserve(count);
    for (size_t i = 0; i < count; ++i) items.push_back(make_item(output.boxes[i], output.texts[i]));

    std::vector<float> heights(count);
    std::transform(items.begin(), items.end(), heights.begin(), [](const LayoutItem& item) { return item.height; });
    const float median = median_height(std::move(heights));

    float width_sum = -0.0f;
    size_t text_bytes = 0;
    float leftmost = std::numeric_limits<float>::infinity();
    for (const LayoutItem& item : items) {
        width_sum += item.width;
        text_bytes += item.text.size();
        leftmost = std::fmin(leftmost, item.x);
    }
    const float char_width = text_bytes > 0 ? width_sum / static_cast<float>(text_bytes) : 0.5f * median;

    const float line_factor =
        options.line_y_threshold.value_or(output.line_y_threshold.value_or(kDefaultLineYThreshold));
    const float word_factor =
        options.word_x_threshold.value_or(output.word_x_threshold.value_or(kDefaultWordXThreshold));
    const Columns columns{leftmost, char_width, word_factor * char_width};

    std::string out;
    float previous_mean = 0.0f;
    bool first_line = true;
    for (Line& line : form_lines(std::move(items), line_factor * median)) {
        const float mean = mean_y(line);
        if (!first_line) out.append(blank_lines_before(mean - previous_mean, median), '\n');
        first_line = false;
        previous_mean = mean;
        write_line(line.items, columns, out);
    }
    return out;
}

} // namespace vorx
