// The recogniser's character list, read from the dictionary file: "blank" (the CTC blank),
// one entry per line of the file in order, then a single space.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "ocr/error.hpp"

namespace vorx {

// Lines are separated by a line feed, and a carriage return just before it belongs to the
// separator; a last line without a line feed keeps every byte. Empty lines are entries, nothing
// is trimmed, and every line must be valid UTF-8.
Result<std::vector<std::string>, OcrError> read_dictionary(const std::optional<std::string>& path);

} // namespace vorx
