// Debug quoting: a text in double quotes with backslash escapes, the form in which error
// payloads appear in debug texts ("Error: Preprocess(\"...\")").
#pragma once

#include <string>
#include <string_view>

namespace vorx {

// `text` in double quotes. Inside, '"' and '\' get a backslash in front; newline, carriage
// return, tab and NUL become \n, \r, \t and \0; other non-printable and combining characters
// become \u{hex} (lower-case hex); bytes that are not valid UTF-8 become \xHH (upper-case hex).
// Every other character is written unchanged.
std::string debug_quote(std::string_view text);

// Replaces every invalid UTF-8 sequence of `bytes` with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// True when `bytes` is valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Decodes the next code point of `text` at `pos`; on an invalid sequence returns -1 and
// sets `length` to the number of bytes of the maximal invalid prefix (at least 1).
long decode_utf8(std::string_view text, size_t pos, size_t& length);

} // namespace vorx
