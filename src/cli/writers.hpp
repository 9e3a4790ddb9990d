// The output formats of result rows: what a one-shot run prints on standard output and what
// the daemon replies.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli/cli.hpp"
#include "ocr/records.hpp"

namespace vorx::cli {

// `value` with exactly `decimals` digits after the point, correctly rounded from the float's
// exact value (ties to even); "NaN", "inf", "-inf"; the sign of a negative value is kept when
// the digits show zero ("-0.0").
std::string fixed_point(float value, int decimals);

// text, tab, score (3 decimals), tab, the eight corner coordinates (1 decimal) joined by commas,
// newline. Texts are written raw.
std::string format_tsv_line(const TextLine& row);

// Appends the Markdown fence line: three grave accents and a newline.
void push_code_fence(std::string& text);

// The bytes a one-shot run writes on standard output for the rows in `format`.
std::string render_output(std::span<const TextLine> rows, OutputFormat format);

// The daemon's reply for the rows and a trimmed format word: "json" (no trailing newline),
// "tsv", "markdown", or plain text for any other word. Case matters.
std::string format_reply(std::span<const TextLine> rows, std::string_view word);

} // namespace vorx::cli
