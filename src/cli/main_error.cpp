// Debug form of MainError.
#include "cli/main_error.hpp"

#include "common/debug_quote.hpp"

namespace vorx::cli {

std::string MainError::debug_string() const {
    // The alternatives are tried in turn; the final std::get cannot throw because value_ always
    // holds one of the three.
    if (const auto* message = std::get_if<std::string>(&value_)) return debug_quote(*message);
    if (const auto* error = std::get_if<OcrError>(&value_)) return error->debug_string();
    return std::get<IoError>(value_).debug_string();
}

} // namespace vorx::cli
