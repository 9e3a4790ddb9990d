// Word grouping, in 32-bit float arithmetic in the written order.
#include "ocr/word_layout.hpp"

#include <algorithm>
#include <cmath>

#include "ocr/float_order.hpp"
#include "ocr/row_layout.hpp"

namespace vorx {
namespace {

// Lower bound for the average character width, so a zero, negative or NaN frame width still gives
// a positive width.
constexpr float kMinCharWidth = 1e-6f;

// Unicode scalar values: every byte that does not continue a UTF-8 sequence.
size_t char_count(const std::string& text) {
    // Only ASCII and lead bytes are counted, so a character of two or three bytes adds 1 and an
    // empty string gives 0.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(),
                                             [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

float average_char_width(const TextLine& line) {
    // An empty text counts as one character, so the division never divides by zero.
    const size_t chars = std::max<size_t>(1, char_count(line.text));
    return std::fmax(line.frame.width / static_cast<float>(chars), kMinCharWidth);
}

} // namespace

std::vector<LinePiece> flatten_line_words(const std::vector<std::vector<WordBox>>& word_boxes) {
    std::vector<LinePiece> pieces;
    for (const std::vector<WordBox>& words : word_boxes) {
        for (size_t i = 0; i < words.size(); ++i) {
            const WordBox& word = words[i];
            // Pieces come line by line, then word by word, so a piece's index matches its frame's
            // index in layout_words; only a line's first word (i == 0) may join a neighbour.
            pieces.push_back({TextLine{word.text, word.score, word.points, frame_from_points(word.points)}, i > 0});
        }
    }
    return pieces;
}

std::vector<std::vector<TextLine>> group_words(std::vector<LinePiece> row, float word_factor) {
    std::stable_sort(row.begin(), row.end(), [](const LinePiece& a, const LinePiece& b) {
        return float_before(a.line.frame.left, b.line.frame.left);
    });
    std::vector<std::vector<TextLine>> groups;
    for (LinePiece& piece : row) {
        bool joins = false;
        // The first piece of a row opens a group, and so does any piece that is not its line's
        // first word.
        if (!groups.empty() && !piece.starts_word) {
            const Frame& previous = groups.back().back().frame;
            // The gap is measured from the right edge of the last piece placed; an overlap gives a
            // negative gap, which joins for any non-negative word_factor.
            const float gap = piece.line.frame.left - (previous.left + previous.width);
            // Example: width 40 with text "abcd" gives 10 per character, so with word_factor 0.5 a
            // gap of 3 joins and a gap of 6 does not; a NaN gap never joins.
            joins = word_factor * average_char_width(piece.line) >= gap;
        }
        if (joins) {
            groups.back().push_back(std::move(piece.line));
        } else {
            groups.push_back({std::move(piece.line)});
        }
    }
    return groups;
}

TextLine merge_word_group(std::vector<TextLine> group) { return merge_records(std::move(group), ""); }

std::vector<TextLine> layout_words(const OcrOutput& output, const OcrOptions& options) {
    std::vector<LinePiece> pieces = flatten_line_words(output.word_boxes);
    std::vector<Frame> frames(pieces.size());
    // frames is kept as a separate copy parallel to pieces, because the pieces themselves are
    // moved out row by row below.
    std::transform(pieces.begin(), pieces.end(), frames.begin(), [](const LinePiece& p) { return p.line.frame; });

    const float word_factor = options.word_x_threshold.value_or(kDefaultWordXThreshold);
    std::vector<TextLine> records;
    for (const std::vector<size_t>& indices : form_rows(frames, options.line_y_threshold.value_or(kDefaultLineYThreshold))) {
        std::vector<LinePiece> row;
        row.reserve(indices.size());
        for (const size_t index : indices) row.push_back(std::move(pieces[index]));
        for (std::vector<TextLine>& group : group_words(std::move(row), word_factor)) {
            records.push_back(merge_word_group(std::move(group)));
        }
    }
    return records;
}

} // namespace vorx
