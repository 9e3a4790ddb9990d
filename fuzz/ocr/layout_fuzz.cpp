// Fuzzes the row, word and text layouts on arbitrary pass results: boxes with any coordinates
// (page-sized numbers and NaN, infinities, the largest floats), any scores and texts, and any
// layout factors the option checks let through (the engine's own factors unchecked). Each
// layout must keep every text byte it is given: rows join their texts with single spaces, word
// groups concatenate theirs, and the text layout only adds spaces and newlines, boundedly.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ocr/records.hpp"
#include "ocr/row_layout.hpp"
#include "ocr/text_layout.hpp"
#include "ocr/validate_options.hpp"
#include "ocr/word_layout.hpp"
#include "pipeline/types.hpp"

namespace {

// Floats that break arithmetic: NaN, infinities, the extremes and the tiny.
constexpr float kSpecial[16] = {
    std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max(),
    -std::numeric_limits<float>::max(), 1e30f, -1e30f, -0.0f,
    std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(), 16777217.0f, 1e-30f,
    0.0f, 1.0f, -1.0f, 0.5f};

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t byte() {
        if (size_ == 0) return 0;
        --size_;
        return *data_++;
    }

    uint16_t u16() {
        const uint8_t low = byte();
        return static_cast<uint16_t>(low | byte() << 8);
    }

    // Mostly coordinates on a page (quarter pixels from -1024 to about 14000); a value whose
    // top four bits are set picks one of the floats that break arithmetic instead.
    float coordinate() {
        const uint16_t v = u16();
        if ((v & 0xF000) == 0xF000) return kSpecial[v & 0xF];
        return static_cast<float>(v) / 4.0f - 1024.0f;
    }

    // A byte scaled to 0..1, or a special float for the top values.
    float score() {
        const uint8_t v = byte();
        return v < 240 ? static_cast<float>(v) / 239.0f : kSpecial[v - 240];
    }

    vorx::Quad quad() {
        vorx::Quad q;
        for (vorx::Point& p : q) {
            p.x = coordinate();
            p.y = coordinate();
        }
        return q;
    }

    std::string text() {
        const size_t length = byte() % 24;
        std::string out;
        for (size_t i = 0; i < length && size_ > 0; ++i) out += static_cast<char>(byte());
        return out;
    }

    // A factor that passes the option checks, or nothing.
    std::optional<float> option_factor() {
        const uint8_t kind = byte();
        if (kind < 128) return std::nullopt;
        const float value = kind < 192 ? static_cast<float>(kind - 128) / 16.0f : coordinate();
        return std::isfinite(value) && value >= 0.0f ? std::optional<float>(value) : std::nullopt;
    }

    // The engine's factor: not checked anywhere, so any float or nothing.
    std::optional<float> engine_factor() {
        const uint8_t kind = byte();
        if (kind < 128) return std::nullopt;
        return coordinate();
    }

private:
    const uint8_t* data_;
    size_t size_;
};

size_t total_size(const std::vector<std::string>& texts, size_t count) {
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) total += texts[i].size();
    return total;
}

// Bytes other than spaces and newlines.
size_t ink(const std::string& text) {
    size_t n = 0;
    for (const char c : text) n += c != ' ' && c != '\n';
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    vorx::OcrOptions options;
    options.line_y_threshold = in.option_factor();
    options.word_x_threshold = in.option_factor();
    if (!vorx::validate_options(options)) std::abort();

    vorx::OcrOutput output;
    output.line_y_threshold = in.engine_factor();
    output.word_x_threshold = in.engine_factor();
    const size_t boxes = in.byte() % 33;
    // Lists of unequal length now and then: the layouts take the shortest.
    const uint8_t skew = in.byte();
    for (size_t i = 0; i < boxes; ++i) {
        output.boxes.push_back(in.quad());
        output.texts.push_back(in.text());
        output.scores.push_back(in.score());
        std::vector<vorx::WordBox>& words = output.word_boxes.emplace_back();
        for (size_t w = in.byte() % 5; w > 0; --w) words.push_back({in.text(), in.score(), in.quad()});
    }
    if (skew >= 224 && boxes > 0) output.texts.pop_back();
    if (skew >= 240 && boxes > 0) output.scores.pop_back();

    // Rows: one record per box, each in exactly one row, joined by single spaces.
    const size_t records = std::min({output.boxes.size(), output.texts.size(), output.scores.size()});
    const std::vector<vorx::TextLine> rows = vorx::layout_lines(output, options);
    size_t row_bytes = 0;
    for (const vorx::TextLine& row : rows) row_bytes += row.text.size();
    if (rows.size() > records || (records > 0 && rows.empty())) std::abort();
    if (row_bytes != total_size(output.texts, records) + (records - rows.size())) std::abort();

    // Words: every word box in exactly one group, texts concatenated; each record a rectangle
    // with a score of at most 1.
    size_t word_bytes = 0;
    size_t word_count = 0;
    for (const std::vector<vorx::WordBox>& words : output.word_boxes) {
        for (const vorx::WordBox& word : words) word_bytes += word.text.size();
        word_count += words.size();
    }
    const std::vector<vorx::TextLine> groups = vorx::layout_words(output, options);
    size_t group_bytes = 0;
    for (const vorx::TextLine& group : groups) {
        group_bytes += group.text.size();
        const vorx::Quad& q = group.box_points;
        const bool rectangle = q[0].y == q[1].y && q[1].x == q[2].x && q[2].y == q[3].y && q[3].x == q[0].x;
        if (!rectangle || !(group.score <= 1.0f)) std::abort();
    }
    if (groups.size() > word_count || (word_count > 0 && groups.empty()) || group_bytes != word_bytes) std::abort();

    // Text: the first min(boxes, texts) texts, only spaces and newlines added, within the caps.
    const size_t items = std::min(output.boxes.size(), output.texts.size());
    const std::string text = vorx::layout_text(output, options);
    size_t text_ink = 0;
    for (size_t i = 0; i < items; ++i) text_ink += ink(output.texts[i]);
    const size_t bound = total_size(output.texts, items) +
                         items * (vorx::kMaxSpacesPerGap + vorx::kMaxBlankLinesPerGap + 1);
    if (ink(text) != text_ink || text.size() > bound) std::abort();
    return 0;
}
