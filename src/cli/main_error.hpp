// MainError: what the main routine can end with: a plain message, a library error or a
// system I/O error. Its debug form follows "Error: " on standard error.
#pragma once

#include <string>
#include <variant>

#include "cli/io_error.hpp"
#include "ocr/error.hpp"

namespace vorx::cli {

class MainError {
public:
    MainError(std::string message) : value_(std::move(message)) {}
    MainError(const char* message) : value_(std::string(message)) {}
    MainError(OcrError error) : value_(std::move(error)) {}
    MainError(IoError error) : value_(std::move(error)) {}

    // A plain message debug-quoted; an OcrError's or IoError's debug text.
    std::string debug_string() const;

private:
    std::variant<std::string, OcrError, IoError> value_;
};

} // namespace vorx::cli
