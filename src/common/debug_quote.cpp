// Debug quoting and UTF-8 helpers.
#include "common/debug_quote.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

namespace vorx {
namespace {

// An inclusive range of code points, lo through hi.
struct CodeRange {
    uint32_t lo;
    uint32_t hi;
};

// The lookup below relies on these ranges being sorted by `lo` and not overlapping.
constexpr CodeRange kEscaped[] = {
#include "common/escape_table.inc"
};

bool needs_unicode_escape(uint32_t cp) {
    // Finds the first range starting above `cp`; the range before it is the only one that can hold
    // `cp`, which it does when `cp` is at most its `hi`.
    auto it = std::upper_bound(std::begin(kEscaped), std::end(kEscaped), cp,
                               [](uint32_t v, const CodeRange& r) { return v < r.lo; });
    if (it == std::begin(kEscaped)) return false;
    --it;
    return cp <= it->hi;
}

} // namespace

// Requires `pos` < text.size(). Lead bytes C0, C1, F5 to FF and lone continuation bytes are
// invalid with length 1.
long decode_utf8(std::string_view text, size_t pos, size_t& length) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t b0 = byte(pos);
    length = 1;
    if (b0 < 0x80) return b0;
    size_t need;
    uint32_t cp;
    // Bounds for the second byte only: E0 needs A0..BF (no overlong forms), ED stops at 9F (no
    // surrogates), F0 starts at 90, F4 stops at 8F (nothing above U+10FFFF); later bytes use
    // 80..BF.
    uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return -1;
    }
    for (size_t k = 1; k <= need; ++k) {
        // A truncated sequence fails with `length` covering the bytes accepted so far: "\xE2\x82"
        // at the end gives -1 with length 2.
        if (pos + k >= text.size()) return -1;
        const uint8_t b = byte(pos + k);
        if (b < lo || b > hi) return -1;
        lo = 0x80;
        hi = 0xBF;
        // E2 82 AC: cp = 2, then 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
        length = k + 1;
    }
    return static_cast<long>(cp);
}

bool is_valid_utf8(std::string_view bytes) {
    for (size_t pos = 0; pos < bytes.size();) {
        size_t length = 0;
        if (decode_utf8(bytes, pos, length) < 0) return false;
        pos += length;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t pos = 0; pos < bytes.size();) {
        size_t length = 0;
        if (decode_utf8(bytes, pos, length) < 0) {
            // One U+FFFD replaces the whole invalid prefix, not each byte.
            out += "\xEF\xBF\xBD";
        } else {
            out.append(bytes.substr(pos, length));
        }
        pos += length;
    }
    return out;
}

std::string debug_quote(std::string_view text) {
    std::string out = "\"";
    char buf[16];
    for (size_t pos = 0; pos < text.size();) {
        size_t length = 0;
        const long cp = decode_utf8(text, pos, length);
        if (cp < 0) {
            // Each byte of the invalid prefix gets its own \xHH.
            for (size_t k = 0; k < length; ++k) {
                std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<uint8_t>(text[pos + k]));
                out += buf;
            }
        } else if (cp == '"' || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (cp == '\t') {
            out += "\\t";
        } else if (cp == 0) {
            out += "\\0";
        } else if (needs_unicode_escape(static_cast<uint32_t>(cp))) {
            std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
            out += buf;
        } else {
            out.append(text.substr(pos, length));
        }
        pos += length;
    }
    out += '"';
    return out;
}

} // namespace vorx
