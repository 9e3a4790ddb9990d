// Placing words and characters along their line's box.
#include "pipeline/word_boxes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "pipeline/word_segmentation.hpp"

namespace vorx {

namespace {

constexpr float kTiny = 1e-6f;

// Stable ascending order by left edge in which a NaN edge is neither smaller nor larger than
// any value. That relation is not transitive, so std::stable_sort cannot take it; an
// insertion sort that moves an element left only past strictly larger neighbours gives
// exactly that order (the lists are one line's characters).
void sort_by_left_edge(std::vector<CharRect>& rects) {
    for (size_t i = 1; i < rects.size(); ++i) {
        const CharRect current = rects[i];
        size_t j = i;
        while (j > 0 && current.x0 < rects[j - 1].x0) {
            rects[j] = rects[j - 1];
            --j;
        }
        rects[j] = current;
    }
}

// Smallest and largest corner coordinates; a NaN coordinate is passed over.
LineBounds bounds_of(const Box& box) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    LineBounds b{inf, inf, -inf, -inf};
    for (const Point& p : box) {
        b.min_x = std::fmin(b.min_x, p.x);
        b.min_y = std::fmin(b.min_y, p.y);
        b.max_x = std::fmax(b.max_x, p.x);
        b.max_y = std::fmax(b.max_y, p.y);
    }
    return b;
}

// Maps an axis-aligned rectangle inside the bounds into the line's quadrilateral: u runs from
// the left edge P0-P3 to the right edge P1-P2, v from the top edge P0-P1 to the bottom P3-P2.
Quad map_into_box(const CharRect& r, const LineBounds& b, const Box& box) {
    const float w = std::fmax(std::fabs(b.max_x - b.min_x), kTiny);
    const float h = std::fmax(std::fabs(b.max_y - b.min_y), kTiny);
    const float u_left = (r.x0 - b.min_x) / w;
    const float u_right = (r.x1 - b.min_x) / w;
    const float v_top = (r.y0 - b.min_y) / h;
    const float v_bottom = (r.y1 - b.min_y) / h;
    const auto at = [&](float u, float v) {
        const Point top{box[0].x + u * (box[1].x - box[0].x), box[0].y + u * (box[1].y - box[0].y)};
        const Point bottom{box[3].x + u * (box[2].x - box[3].x), box[3].y + u * (box[2].y - box[3].y)};
        return Point{top.x + v * (bottom.x - top.x), top.y + v * (bottom.y - top.y)};
    };
    return {at(u_left, v_top), at(u_right, v_top), at(u_right, v_bottom), at(u_left, v_bottom)};
}

// The text position (counting every character, white space included) of each non-space
// character of `text`, in order: the k-th character of the line's words stands at entry k.
std::vector<size_t> word_char_positions(const std::string& text) {
    std::vector<size_t> positions;
    for_each_char(text, [&](size_t i, uint32_t code_point, std::string_view) {
        if (!is_white_space(code_point)) positions.push_back(i);
    });
    return positions;
}

// Mean confidence of the characters at flat indices [first, first + count); characters past
// the confidence list do not count. 0 when none has a confidence.
float mean_confidence(std::span<const size_t> positions, size_t first, size_t count, std::span<const float> scores) {
    float sum = 0.0f;
    size_t n = 0;
    for (size_t k = first; k < first + count && k < positions.size(); ++k) {
        if (positions[k] < scores.size()) {
            sum += scores[positions[k]];
            ++n;
        }
    }
    return n == 0 ? 0.0f : sum / static_cast<float>(n);
}

// Per word a width estimate for its characters: the mean column spacing in line units for two
// or more columns, the cell width for none; a word of one column gives no estimate.
std::vector<float> width_estimates(std::span<const std::vector<uint32_t>> word_columns, float cell_width) {
    std::vector<float> estimates;
    for (const auto& columns : word_columns) {
        const size_t m = columns.size();
        if (m == 0) {
            estimates.push_back(cell_width);
        } else if (m >= 2) {
            const float span = static_cast<float>(int64_t{columns.back()} - int64_t{columns.front()});
            estimates.push_back(span * cell_width / (static_cast<float>(m) - 1.0f));
        }
    }
    return estimates;
}

// The width of every character rectangle: the mean of the estimates or, without any, the
// line's width shared by all characters of its text, spaces included.
float char_width_of(std::span<const float> estimates, const std::string& text, float line_width) {
    if (!estimates.empty()) {
        float sum = 0.0f;
        for (float e : estimates) sum += e;
        return sum / static_cast<float>(estimates.size());
    }
    size_t chars = 0;
    for_each_char(text, [&](size_t, uint32_t, std::string_view) { ++chars; });
    return line_width / static_cast<float>(chars);
}

// A line's column cells and the width of the rectangle centred on each.
struct CellGrid {
    LineBounds bounds;
    float char_width = 0.0f;
    float cell_width = 0.0f;

    std::vector<CharRect> rects(std::span<const uint32_t> columns) const {
        return char_boxes_from_columns(columns, bounds, char_width, cell_width);
    }
};

// A line's items before they are cut to a common length.
struct LineItems {
    std::vector<std::string> texts;
    std::vector<float> scores;
    std::vector<CharRect> rects;
};

// Character mode: every character of every word is an item, scored by the confidence at its
// own text position; the rectangles come from all the line's columns, in left-edge order.
LineItems character_items(std::span<const std::vector<std::string>> words,
                          std::span<const std::vector<uint32_t>> word_columns, std::span<const size_t> positions,
                          std::span<const float> scores, const CellGrid& grid) {
    LineItems items;
    std::vector<uint32_t> line_columns;
    size_t flat = 0;  // index of the character among all the words' characters
    for (size_t j = 0; j < words.size(); ++j) {
        for (const std::string& ch : words[j]) {
            items.texts.push_back(ch);
            items.scores.push_back(mean_confidence(positions, flat++, 1, scores));
        }
        line_columns.insert(line_columns.end(), word_columns[j].begin(), word_columns[j].end());
    }
    items.rects = grid.rects(line_columns);
    return items;
}

// Word mode: one item per word, its characters joined and scored by their mean confidence;
// its rectangle is the union of its characters' rectangles. A word without columns gets no
// rectangle; such words come last, so rectangle k still belongs to word k.
LineItems word_items(std::span<const std::vector<std::string>> words,
                     std::span<const std::vector<uint32_t>> word_columns, std::span<const size_t> positions,
                     std::span<const float> scores, const CellGrid& grid) {
    LineItems items;
    size_t first = 0;  // index of the word's first character among all the words' characters
    for (size_t j = 0; j < words.size(); ++j) {
        std::string word;
        for (const std::string& ch : words[j]) word += ch;
        items.texts.push_back(std::move(word));
        items.scores.push_back(mean_confidence(positions, first, words[j].size(), scores));
        first += words[j].size();

        const std::vector<CharRect> chars = grid.rects(word_columns[j]);
        if (chars.empty()) continue;
        float x0 = chars[0].x0;
        float x1 = chars[0].x0;
        for (const CharRect& r : chars) {
            x0 = std::fmin(x0, std::fmin(r.x0, r.x1));
            x1 = std::fmax(x1, std::fmax(r.x0, r.x1));
        }
        items.rects.push_back({x0, grid.bounds.min_y, x1, grid.bounds.max_y});
    }
    return items;
}

std::vector<WordBox> line_word_boxes(const Box& box, const std::string& text, const WordSegmentation& seg) {
    const size_t word_count = std::min(seg.words.size(), seg.word_columns.size());
    const std::span<const std::vector<std::string>> words(seg.words.data(), word_count);
    const std::span<const std::vector<uint32_t>> columns(seg.word_columns.data(), word_count);

    const LineBounds bounds = bounds_of(box);
    const float line_width = bounds.max_x - bounds.min_x;
    const float cell_width = line_width / std::fmax(seg.column_count, kTiny);
    const CellGrid grid{bounds, char_width_of(width_estimates(columns, cell_width), text, line_width), cell_width};

    // One CJK word puts every character of the line, Latin ones too, into a box of its own.
    const bool char_mode =
        std::find(seg.word_classes.begin(), seg.word_classes.end(), WordClass::Cjk) != seg.word_classes.end();
    const std::vector<size_t> positions = word_char_positions(text);
    LineItems items = char_mode ? character_items(words, columns, positions, seg.char_scores, grid)
                                : word_items(words, columns, positions, seg.char_scores, grid);

    const size_t count = std::min({items.texts.size(), items.rects.size(), seg.char_scores.size()});
    std::vector<WordBox> out;
    out.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        out.push_back(WordBox{std::move(items.texts[k]), items.scores[k], map_into_box(items.rects[k], bounds, box)});
    }
    return out;
}

} // namespace

std::vector<CharRect> char_boxes_from_columns(std::span<const uint32_t> columns, const LineBounds& bounds,
                                              float char_width, float cell_width) {
    const float half = char_width * 0.5f;
    const float width = bounds.max_x - bounds.min_x;
    std::vector<CharRect> rects;
    rects.reserve(columns.size());
    for (uint32_t c : columns) {
        const float centre = (static_cast<float>(c) + 0.5f) * cell_width;
        rects.push_back({bounds.min_x + std::fmax(0.0f, centre - half), bounds.min_y,
                         bounds.min_x + std::fmin(width, centre + half), bounds.max_y});
    }
    sort_by_left_edge(rects);
    return rects;
}

std::vector<std::vector<WordBox>> build_word_boxes(std::span<const Box> boxes, const RecognitionOutput& recognition) {
    const size_t lines = std::min({boxes.size(), recognition.texts.size(), recognition.word_segmentation.size()});
    std::vector<std::vector<WordBox>> out(lines);
    for (size_t i = 0; i < lines; ++i) {
        const auto& seg = recognition.word_segmentation[i];
        const std::string& text = recognition.texts[i];
        if (text.empty() || !seg || seg->column_count <= 0.0f) continue;
        out[i] = line_word_boxes(boxes[i], text, *seg);
    }
    return out;
}

} // namespace vorx
