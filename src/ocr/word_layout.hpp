// Word layout: one TextLine per word group. The pass's word boxes become pieces, the pieces
// form rows as in the row layout, and within a row the first word of a recognised line joins
// the piece just left of it when the gap is small, so a word the detector split across two
// boxes comes back whole.
#pragma once

#include <vector>

#include "ocr/records.hpp"
#include "pipeline/types.hpp"

namespace vorx {

struct LinePiece {
    TextLine line;
    // True for every word of a recognised line but its first: such a piece always begins a
    // group of its own.
    bool starts_word = false;
};

std::vector<TextLine> layout_words(const OcrOutput& output, const OcrOptions& options);

std::vector<LinePiece> flatten_line_words(const std::vector<std::vector<WordBox>>& word_boxes);

// Splits one row into word groups, left to right, with the word gap factor `word_factor`.
std::vector<std::vector<TextLine>> group_words(std::vector<LinePiece> row, float word_factor);

// One record for a non-empty group: texts ordered by left and concatenated.
TextLine merge_word_group(std::vector<TextLine> group);

} // namespace vorx
