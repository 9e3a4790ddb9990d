// Word boxes: every recognised line becomes one WordBox per word, or per character when the
// line holds CJK text, placed along the line's box by the model steps of its characters.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "pipeline/types.hpp"

namespace vorx {

// Left, top, right, bottom.
using CharRect = std::array<float, 4>;
// min_x, min_y, max_x, max_y of a line box.
using LineBounds = std::array<float, 4>;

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
