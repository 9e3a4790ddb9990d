// The system's text for an operating-system error number, in the form users see for failed
// file operations: the description and the number, "No such file or directory (os error 2)".
#pragma once

#include <cstring>
#include <string>

namespace vorx {

namespace os_error_detail {
// strerror_r comes in two flavours: the GNU one returns the text, the XSI one fills the buffer.
inline const char* pick(const char* text, const char*) { return text; }
inline const char* pick(int, const char* buffer) { return buffer; }
} // namespace os_error_detail

inline std::string os_error_text(int code) {
    char buffer[256] = {};
    const char* description = os_error_detail::pick(strerror_r(code, buffer, sizeof buffer), buffer);
    return std::string(description) + " (os error " + std::to_string(code) + ")";
}

} // namespace vorx
