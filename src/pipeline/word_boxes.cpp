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
        while (j > 0 && current[0] < rects[j - 1][0]) {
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
        b[0] = std::fmin(b[0], p.x);
        b[1] = std::fmin(b[1], p.y);
        b[2] = std::fmax(b[2], p.x);
        b[3] = std::fmax(b[3], p.y);
    }
    return b;
}

// Maps an axis-aligned rectangle inside the bounds into the line's quadrilateral.
Quad map_into_box(const CharRect& r, const LineBounds& b, const Box& box) {
    const float w = std::fmax(std::fabs(b[2] - b[0]), kTiny);
    const float h = std::fmax(std::fabs(b[3] - b[1]), kTiny);
    const float u_left = (r[0] - b[0]) / w;
    const float u_right = (r[2] - b[0]) / w;
    const float v_top = (r[1] - b[1]) / h;
    const float v_bottom = (r[3] - b[1]) / h;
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

std::vector<WordBox> line_word_boxes(const Box& box, const std::string& text, const WordSegmentation& seg) {
    const LineBounds bounds = bounds_of(box);
    const float cell_width = (bounds[2] - bounds[0]) / std::fmax(seg.column_count, kTiny);
    const bool char_mode =
        std::find(seg.word_classes.begin(), seg.word_classes.end(), WordClass::Cjk) != seg.word_classes.end();
    const std::vector<size_t> positions = word_char_positions(text);
    const std::span<const float> scores = seg.char_scores;

    std::vector<std::string> item_texts;
    std::vector<float> item_scores;
    std::vector<uint32_t> line_columns;
    std::vector<float> estimates;
    const size_t word_count = std::min(seg.words.size(), seg.word_columns.size());
    size_t first_char = 0;  // flat index of the word's first character among all words
    for (size_t j = 0; j < word_count; ++j) {
        const auto& chars = seg.words[j];
        const auto& columns = seg.word_columns[j];
        if (char_mode) {
            for (size_t c = 0; c < chars.size(); ++c) {
                item_texts.push_back(chars[c]);
                item_scores.push_back(mean_confidence(positions, first_char + c, 1, scores));
            }
            line_columns.insert(line_columns.end(), columns.begin(), columns.end());
        } else {
            std::string word;
            for (const auto& ch : chars) word += ch;
            item_texts.push_back(std::move(word));
            item_scores.push_back(mean_confidence(positions, first_char, chars.size(), scores));
        }
        first_char += chars.size();

        const size_t m = columns.size();
        if (m == 0) {
            estimates.push_back(cell_width);
        } else if (m >= 2) {
            const float span = static_cast<float>(int64_t{columns.back()} - int64_t{columns.front()});
            estimates.push_back(span * cell_width / (static_cast<float>(m) - 1.0f));
        }
    }

    float char_width;
    if (!estimates.empty()) {
        float sum = 0.0f;
        for (float e : estimates) sum += e;
        char_width = sum / static_cast<float>(estimates.size());
    } else {
        size_t chars = 0;
        for_each_char(text, [&](size_t, uint32_t, std::string_view) { ++chars; });
        char_width = (bounds[2] - bounds[0]) / static_cast<float>(chars);
    }

    std::vector<CharRect> rects;
    if (char_mode) {
        rects = char_boxes_from_columns(line_columns, bounds, char_width, cell_width);
    } else {
        for (size_t j = 0; j < word_count; ++j) {
            const auto chars = char_boxes_from_columns(seg.word_columns[j], bounds, char_width, cell_width);
            if (chars.empty()) continue;
            float x0 = chars[0][0];
            float x1 = chars[0][0];
            for (const CharRect& r : chars) {
                x0 = std::fmin(x0, std::fmin(r[0], r[2]));
                x1 = std::fmax(x1, std::fmax(r[0], r[2]));
            }
            rects.push_back({x0, bounds[1], x1, bounds[3]});
        }
    }

    const size_t items = std::min({item_texts.size(), rects.size(), seg.char_scores.size()});
    std::vector<WordBox> out;
    out.reserve(items);
    for (size_t k = 0; k < items; ++k) {
        out.push_back(WordBox{std::move(item_texts[k]), item_scores[k], map_into_box(rects[k], bounds, box)});
    }
    return out;
}

} // namespace

std::vector<CharRect> char_boxes_from_columns(std::span<const uint32_t> columns, const LineBounds& bounds,
                                              float char_width, float cell_width) {
    const float half = char_width * 0.5f;
    const float width = bounds[2] - bounds[0];
    std::vector<CharRect> rects;
    rects.reserve(columns.size());
    for (uint32_t c : columns) {
        const float centre = (static_cast<float>(c) + 0.5f) * cell_width;
        rects.push_back({bounds[0] + std::fmax(0.0f, centre - half), bounds[1],
                         bounds[0] + std::fmin(width, centre + half), bounds[3]});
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

