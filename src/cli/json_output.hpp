// The JSON form of result rows: a pretty-printed array with two-space indents, numbers in
// their shortest round-trip form, strings with JSON escapes.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "ocr/records.hpp"

namespace vorx::cli {

// The shortest digits that read back as the same float, laid out as 1.0, 1500.0, 12.34,
// 0.00012, 1e13 or 1.5e-7; "0.0" and "-0.0" for zeros; "null" for NaN and infinities.
std::string json_number(float value);

// `text` as a JSON string. Invalid UTF-8 sequences become U+FFFD, so the result is always
// valid JSON.
std::string json_string(std::string_view text);

// The rows as one JSON array, without a trailing newline ("[]" for no rows).
std::string lines_to_json(std::span<const TextLine> rows);

} // namespace vorx::cli
