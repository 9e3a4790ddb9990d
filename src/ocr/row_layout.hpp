// Row layout: one TextLine per text row. The pass's boxes become records, records whose
// vertical centres lie close together form a row, and each row merges into one record with
// the texts left to right, the lowest score and the row's bounding rectangle. The median and
// the row formation also serve the word layout.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "ocr/records.hpp"
#include "pipeline/types.hpp"

namespace vorx {

// The layout factors when neither the call nor (for the text layout) the engine sets them:
// the row threshold is 0.5 median heights, the word gap 0.4 average character widths.
inline constexpr float kDefaultLineYThreshold = 0.5f;
inline constexpr float kDefaultWordXThreshold = 0.4f;

std::vector<TextLine> layout_lines(const OcrOutput& output, const OcrOptions& options);

// The upper median of a non-empty list: element n / 2 of the sorted values.
float median_height(std::vector<float> heights);

// Groups records into rows by their frames, for the factor of the row threshold. A row lists
// indices into `frames` in the order they joined it; rows come in the order they were opened.
std::vector<std::vector<size_t>> form_rows(std::span<const Frame> frames, float factor);

// One record for a non-empty row: texts ordered by left and joined by a space.
TextLine merge_row(std::vector<TextLine> row);

// One record for non-empty members: ordered by left, texts joined by `separator`, the lowest
// score (at most 1.0, NaN skipped) and the members' bounding rectangle as its box.
TextLine merge_records(std::vector<TextLine> members, std::string_view separator);

void sort_f32_ascending(std::vector<float>& values);
void sort_lines_by_left(std::vector<TextLine>& lines);

} // namespace vorx
