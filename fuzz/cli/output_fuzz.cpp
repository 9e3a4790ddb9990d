// Fuzzes the output writers: rows built from arbitrary bytes and float bit patterns must give
// well-formed output in every format (JSON strings always valid UTF-8, numbers without
// exponent signs or leading zeros in the exponent), and the daemon's replies must be the
// one-shot outputs (JSON without its final newline).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cli/json_output.hpp"
#include "cli/writers.hpp"
#include "common/debug_quote.hpp"

namespace {

float take_float(const uint8_t*& data, size_t& size) {
    uint32_t bits = 0;
    const size_t n = size < 4 ? size : 4;
    std::memcpy(&bits, data, n);
    data += n;
    size -= n;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Up to four rows: each takes a score and four points, then its text runs to the next 0xFF.
    std::vector<vorx::TextLine> rows;
    do {
        vorx::TextLine& row = rows.emplace_back();
        row.score = take_float(data, size);
        for (vorx::Point& point : row.box_points) {
            point.x = take_float(data, size);
            point.y = take_float(data, size);
        }
        row.frame = vorx::frame_from_points(row.box_points);
        const auto* end = static_cast<const uint8_t*>(std::memchr(data, 0xFF, size));
        const size_t length = end != nullptr && rows.size() < 4 ? static_cast<size_t>(end - data) : size;
        row.text.assign(reinterpret_cast<const char*>(data), length);
        data += length;
        size -= length;
        if (size > 0) {
            ++data;
            --size;
        }
    } while (size > 0);

    const std::string json = vorx::cli::lines_to_json(rows);
    if (!vorx::is_valid_utf8(json)) std::abort();
    const std::string number = vorx::cli::json_number(rows[0].score);
    if (number.find('+') != std::string::npos || number.find("e0") != std::string::npos) std::abort();

    using vorx::cli::OutputFormat;
    using vorx::cli::format_reply;
    using vorx::cli::render_output;
    if (render_output(rows, OutputFormat::Json) != json + "\n" || format_reply(rows, "json") != json) std::abort();
    const std::string text = render_output(rows, OutputFormat::Text);
    if (render_output(rows, OutputFormat::TextOrdered) != text || format_reply(rows, "text") != text ||
        format_reply(rows, "JSON") != text) {
        std::abort();
    }
    if (format_reply(rows, "tsv") != render_output(rows, OutputFormat::Tsv) ||
        format_reply(rows, "markdown") != render_output(rows, OutputFormat::Markdown)) {
        std::abort();
    }
    return 0;
}
