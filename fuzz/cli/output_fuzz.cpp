// Fuzzes the output writers: rows built from arbitrary bytes and float bit patterns must give
// well-formed output in every format (JSON strings always valid UTF-8, numbers without
// exponent signs or leading zeros in the exponent).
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
    std::vector<vorx::TextLine> rows(1);
    vorx::TextLine& row = rows[0];
    row.score = take_float(data, size);
    for (vorx::Point& point : row.box_points) {
        point.x = take_float(data, size);
        point.y = take_float(data, size);
    }
    row.frame = vorx::frame_from_points(row.box_points);
    row.text.assign(reinterpret_cast<const char*>(data), size);

    const std::string json = vorx::cli::lines_to_json(rows);
    if (!vorx::is_valid_utf8(json)) std::abort();
    const std::string number = vorx::cli::json_number(row.score);
    if (number.find('+') != std::string::npos || number.find("e0") != std::string::npos) std::abort();
    for (const char* word : {"json", "tsv", "markdown", "text"}) (void)vorx::cli::format_reply(rows, word);
    return 0;
}
