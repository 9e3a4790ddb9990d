// Text layout: the pass's texts as one string that places them as they stand on the page.
// Texts group into lines from top to bottom, each line's texts are written left to right with
// runs of spaces that follow their horizontal positions, and large vertical gaps become blank
// lines. Column widths are estimated from the boxes and the texts' byte lengths.
#pragma once

#include <cstddef>
#include <string>

#include "ocr/records.hpp"
#include "pipeline/types.hpp"

namespace vorx {

// One far-away box could otherwise ask for gigabytes of padding.
inline constexpr size_t kMaxSpacesPerGap = 10'000;
inline constexpr size_t kMaxBlankLinesPerGap = 1'000;

std::string layout_text(const OcrOutput& output, const OcrOptions& options);

} // namespace vorx
