// Pretty JSON writing of result rows.
#include "cli/json_output.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "cli/concat.hpp"
#include "common/debug_quote.hpp"

namespace vorx::cli {
namespace {

// A pretty printer for nested arrays and objects: each element on its own line, indented two
// spaces per level; an empty container stays on one line.
class PrettyJson {
public:
    // Writes into the caller's string by reference, so that string must outlive the printer.
    explicit PrettyJson(std::string& out) : out_(out) {}

    void open(char bracket) {
        // The bracket takes an element slot of the enclosing container, or follows a key. The new
        // level is then pushed with no elements yet.
        start_value();
        out_ += bracket;
        has_elements_.push_back(false);
    }
    void close(char bracket) {
        const bool had_elements = has_elements_.back();
        // The level is popped before indenting, so the closing bracket lines up with its parent's
        // depth. A container that got no element closes right after its opening bracket, giving
        // "[]" or "{}".
        has_elements_.pop_back();
        if (had_elements) {
            out_ += '\n';
            indent();
        }
        out_ += bracket;
    }
    void key(std::string_view name) {
        start_value();
        out_ += json_string(name);
        out_ += ": ";
        // The next value then follows ": " on the same line instead of opening a new element slot.
        after_key_ = true;
    }
    void scalar(std::string_view text) {
        start_value();
        out_ += text;
    }

private:
    void start_value() {
        // After a key nothing is written. At top level, with no container open, nothing either.
        // Otherwise a comma goes before every element but the first, then a newline and the
        // indent: a key inside an object inside the outer array gets 4 spaces.
        if (after_key_) {
            after_key_ = false;
            return;
        }
        if (has_elements_.empty()) return;
        out_ += has_elements_.back() ? ",\n" : "\n";
        has_elements_.back() = true;
        indent();
    }
    void indent() { out_.append(2 * has_elements_.size(), ' '); }

    std::string& out_;
    // One flag per open container, true once it holds an element; it decides whether a comma comes
    // before the next one.
    std::vector<bool> has_elements_;
    bool after_key_ = false;
};

// Appends one row as the next element of the array under construction.
void write_line_json(PrettyJson& json, const TextLine& row) {
    json.open('{');
    json.key("text");
    json.scalar(json_string(row.text));
    json.key("score");
    json.scalar(json_number(row.score));
    json.key("box_points");
    json.open('[');
    for (const Point& point : row.box_points) {
        json.open('[');
        json.scalar(json_number(point.x));
        json.scalar(json_number(point.y));
        json.close(']');
    }
    json.close(']');
    json.key("frame");
    json.open('{');
    // The order of this array fixes the key order in the output: width, height, top, left.
    const std::pair<const char*, float> members[] = {
        {"width", row.frame.width}, {"height", row.frame.height}, {"top", row.frame.top}, {"left", row.frame.left}};
    for (const auto& [name, value] : members) {
        json.key(name);
        json.scalar(json_number(value));
    }
    json.close('}');
    json.close('}');
}

} // namespace

std::string json_number(float value) {
    if (!std::isfinite(value)) return "null";
    // Zero is handled apart because the sign test further down (value < 0) is false for -0.0,
    // which would drop the minus.
    if (value == 0.0f) return std::signbit(value) ? "-0.0" : "0.0";

    // Shortest round-trip digits in scientific form: "d.ddde+XX" or "de-XX".
    char buffer[32];
    // Scientific form without a precision yields the shortest digits that read back as the same
    // float. It is applied to the magnitude; the sign is added separately.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    const size_t e_pos = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e_pos))
        if (c != '.') digits += c;
    int exponent = 0;
    const std::string_view exp_text = text.substr(e_pos + 1);
    // from_chars does not accept a leading '+', so it is skipped. A '-' exponent parses as is.
    std::from_chars(exp_text.data() + (exp_text[0] == '+'), exp_text.data() + exp_text.size(), exponent);

    // |value| = digits x 10^k, and 10^(e-1) <= |value| < 10^e.
    const int n = static_cast<int>(digits.size());
    // Worked cases. 1500 gives "1.5e+03": digits "15", e=4, k=2, so "1500.0". 12.34 gives digits
    // "1234", e=2, so "12.34". 0.00012 gives "1.2e-04", e=-3, so "0.00012". 1.5e-7 has e=-6, so
    // "1.5e-7".
    const int e = exponent + 1;
    const int k = e - n;
    std::string out = value < 0 ? "-" : "";
    // Whole numbers below 10^13 print in full with ".0". 1e13 has e=14 and falls to the exponent
    // form "1e13".
    if (k >= 0 && e <= 13) {
        out += concat(digits, std::string(static_cast<size_t>(k), '0'), ".0");
    } else if (0 < e && e <= 13) {
        out += concat(digits.substr(0, static_cast<size_t>(e)), ".", digits.substr(static_cast<size_t>(e)));
    } else if (-5 <= e && e <= 0) {
        out += concat("0.", std::string(static_cast<size_t>(-e), '0'), digits);
    } else {
        out += digits.substr(0, 1);
        if (n > 1) out += concat(".", digits.substr(1));
        out += concat("e", std::to_string(e - 1));
    }
    return out;
}

std::string json_string(std::string_view text) {
    // Made valid UTF-8 first, then escaped byte by byte. Bytes of 0x80 and above are copied,
    // because the unsigned cast keeps them out of the control test.
    const std::string valid = utf8_lossy(text);
    std::string out = "\"";
    for (char c : valid) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string lines_to_json(std::span<const TextLine> rows) {
    std::string out;
    PrettyJson json(out);
    json.open('[');
    for (const TextLine& row : rows) write_line_json(json, row);
    // With no rows the outer array never got an element, so the result is exactly "[]".
    json.close(']');
    return out;
}

} // namespace vorx::cli
