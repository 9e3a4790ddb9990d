// Word boxes: every recognised line becomes one WordBox per word, or per character when the
// line holds CJK text, placed along the line's box by the model steps of its characters.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pipeline/types.hpp"

namespace vorx {

// The axis-aligned bounds of a line box.
struct LineBounds {
    float min_x = 0.0f;
    float min_y = 0.0f;
    float max_x = 0.0f;
    float max_y = 0.0f;
};

// An axis-aligned rectangle of one character or word: left, top, right, bottom.
struct CharRect {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    bool operator==(const CharRect&) const = default;
};

// One rectangle per column, centred on the column's cell, at most `char_width` wide, cut at
// the line's left and right edges and spanning its full height; sorted by left edge (stable,
// a NaN edge keeps its place).
std::vector<CharRect> char_boxes_from_columns(std::span<const uint32_t> columns, const LineBounds& bounds,
                                              float char_width, float cell_width);

// Per line (up to the shortest of boxes, texts and segmentations) its word boxes. A word's
// score is the mean confidence of its own characters; a character's score is the confidence
// of its own position in the line's text.
std::vector<std::vector<WordBox>> build_word_boxes(std::span<const Box> boxes, const RecognitionOutput& recognition);

} // namespace vorx
