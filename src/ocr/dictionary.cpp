// Reading the dictionary file line by line through an 8 KiB buffer.
#include "ocr/dictionary.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "common/debug_quote.hpp"
#include "common/open_file.hpp"
#include "common/os_error.hpp"

namespace vorx {
namespace {

OcrError read_failure(const std::string& reason) {
    return OcrError::preprocess("failed to read rec_keys_path: " + reason);
}

// Ends `line` (which held a line feed when `had_feed`) and appends it as an entry.
Result<void, OcrError> add_entry(std::string& line, bool had_feed, std::vector<std::string>& entries) {
    if (!is_valid_utf8(line)) return Err(read_failure("stream did not contain valid UTF-8"));
    if (had_feed && !line.empty() && line.back() == '\r') line.pop_back();
    entries.push_back(std::move(line));
    line.clear();
    return {};
}

} // namespace

Result<std::vector<std::string>, OcrError> read_dictionary(const std::optional<std::string>& path) {
    if (!path) return Err(OcrError::preprocess("no character list found for recognizer"));
    Result<UniqueFd, std::string> file = open_without_waiting(*path);
    if (!file) return Err(OcrError::preprocess("failed to open rec_keys_path: " + file.error()));
    if (Result<void, std::string> regular = require_regular_file(*file); !regular) {
        // A folder opens but its read fails, and is reported so. Anything else that is not a
        // regular file (a FIFO, a device) could hold the read for ever: it is not read at all.
        if (regular.error() == os_error_text(EISDIR)) return Err(read_failure(regular.error()));
        return Err(OcrError::preprocess("failed to open rec_keys_path: " + regular.error()));
    }

    std::vector<std::string> entries{"blank"};
    std::string line;
    std::array<char, 8192> buffer;
    for (;;) {
        const ssize_t got = ::read(file->get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return Err(read_failure(os_error_text(errno)));
        }
        if (got == 0) break;
        const char* chunk = buffer.data();
        const char* const end = chunk + got;
        while (chunk < end) {
            const auto* feed = static_cast<const char*>(std::memchr(chunk, '\n', static_cast<size_t>(end - chunk)));
            if (!feed) {
                line.append(chunk, end);
                break;
            }
            line.append(chunk, feed);
            VORX_TRY(add_entry(line, true, entries));
            chunk = feed + 1;
        }
    }
    if (!line.empty()) VORX_TRY(add_entry(line, false, entries));
    entries.emplace_back(" ");
    return entries;
}

} // namespace vorx
