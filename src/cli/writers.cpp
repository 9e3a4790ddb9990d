// Text, TSV and Markdown writers, and the format choice of the one-shot run and the daemon.
#include "cli/writers.hpp"

#include <charconv>
#include <cmath>

#include "cli/json_output.hpp"

namespace vorx::cli {
namespace {

std::string plain_text(std::span<const TextLine> rows) {
    std::string out;
    for (const TextLine& row : rows) {
        out += row.text;
        out += '\n';
    }
    return out;
}

// Each line from format_tsv_line already ends in a newline, so rows are joined with no separator.
std::string tsv(std::span<const TextLine> rows) {
    std::string out;
    for (const TextLine& row : rows) out += format_tsv_line(row);
    return out;
}

// The rows sit between two fence lines; no rows gives "```\n```\n".
std::string markdown(std::span<const TextLine> rows) {
    std::string out;
    push_code_fence(out);
    out += plain_text(rows);
    push_code_fence(out);
    return out;
}

} // namespace

std::string fixed_point(float value, int decimals) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // The largest float has 39 integer digits.
    char buffer[64];
    // With the 1 or 3 decimals used here, the longest output is sign, 39 digits, point and 3
    // decimals, 44 characters, well inside 64; to_chars writes no terminator, so `result.ptr`
    // marks the end.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

std::string format_tsv_line(const TextLine& row) {
    // For text "ab" and score 0.9876 the line starts "ab\t0.988\t".
    std::string out = row.text + "\t" + fixed_point(row.score, 3) + "\t";
    for (size_t i = 0; i < row.box_points.size(); ++i) {
        // Points and their coordinates use the same comma, so two points give "1.0,2.0,3.0,4.0".
        if (i > 0) out += ',';
        out += fixed_point(row.box_points[i].x, 1) + "," + fixed_point(row.box_points[i].y, 1);
    }
    return out + "\n";
}

void push_code_fence(std::string& text) { text += "```\n"; }

std::string render_output(std::span<const TextLine> rows, OutputFormat format) {
    switch (format) {
    case OutputFormat::Json: return lines_to_json(rows) + "\n";
    case OutputFormat::Tsv: return tsv(rows);
    case OutputFormat::Markdown: return markdown(rows);
    case OutputFormat::Text:
    // Text and TextOrdered produce the same bytes here.
    case OutputFormat::TextOrdered: return plain_text(rows);
    }
    return plain_text(rows);
}

std::string format_reply(std::span<const TextLine> rows, std::string_view word) {
    // Unlike render_output, the JSON reply gets no trailing newline.
    if (word == "json") return lines_to_json(rows);
    if (word == "tsv") return tsv(rows);
    if (word == "markdown") return markdown(rows);
    return plain_text(rows);
}

} // namespace vorx::cli
