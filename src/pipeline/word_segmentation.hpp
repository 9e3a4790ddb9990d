// Word segmentation of one decoded line: words end at white space, at a switch between CJK
// ideographs and other characters, and where consecutive characters lie more than 5 model
// steps apart. Character i of the text belongs to kept step i.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "pipeline/types.hpp"

namespace vorx {

// The Unicode White_Space set.
bool is_white_space(uint32_t code_point);

// WordClass::Cjk for U+4E00..U+9FFF, else WordClass::Other.
WordClass word_class_of(uint32_t code_point);

// Calls `visit(position, code_point, bytes)` for every character of `text` in order; an
// invalid UTF-8 sequence counts as one character (code point U+FFFD) made of its bytes.
void for_each_char(std::string_view text,
                   const std::function<void(size_t, uint32_t, std::string_view)>& visit);

// `crop_ratio` is the row's crop ratio in its batch (none when the row has no crop);
// `max_ratio` the batch's largest ratio. column_count = step_count x crop_ratio / max_ratio.
WordSegmentation segment_words(std::string_view text, std::span<const uint32_t> kept_steps,
                               std::span<const float> confidences, size_t step_count,
                               std::optional<float> crop_ratio, float max_ratio);

} // namespace vorx
