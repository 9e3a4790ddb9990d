// Reading the dictionary file into the recogniser's character list.
#include "ocr/dictionary.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "fixture_images.hpp"

namespace vorx {
namespace {

using Entries = std::vector<std::string>;

// Writes content byte for byte to a file in a temporary folder that lives only for this call, then
// reads that file as the dictionary.
Result<Entries, OcrError> read_bytes(const std::string& content) {
    const testing::TempDir dir;
    return read_dictionary(dir.write("keys.txt", testing::Bytes(content.begin(), content.end())));
}

TEST(ReadDictionary, SplitsLinesOnLineFeeds) {
    struct Case {
        const char* name;
        std::string content;
        Entries entries;
    };
    const std::string long_line(20000, 'x');
    const std::string across_buffers = std::string(8191, 'y') + "\r\nz";  // CR and LF in different reads
    // Every result has "blank" in front and a single space at the end, around the file's lines.
    // Only LF splits lines: an LF and at most one CR right before it are dropped, and a CR
    // anywhere else stays. A final LF adds no empty entry, and nothing else is trimmed.
    const Case cases[] = {
        {"CR LF, LF and an empty line", "a\r\nb\n\nc", {"blank", "a", "b", "", "c", " "}},
        {"a last line keeps its CR", "d\r", {"blank", "d\r", " "}},
        {"only one CR goes with the LF", "x\r\r\n", {"blank", "x\r", " "}},
        {"empty file", "", {"blank", " "}},
        {"a final LF ends the last line", "a\n", {"blank", "a", " "}},
        {"a lone LF is one empty entry", "\n", {"blank", "", " "}},
        {"nothing is trimmed", " a \t\n\xef\xbb\xbf" "b", {"blank", " a \t", "\xef\xbb\xbf" "b", " "}},
        {"a line longer than the buffer", long_line + "\n" + long_line, {"blank", long_line, long_line, " "}},
        {"a separator split between reads", across_buffers, {"blank", std::string(8191, 'y'), "z", " "}},
    };
    for (const Case& c : cases) {
        const auto entries = read_bytes(c.content);
        ASSERT_TRUE(entries) << c.name << ": " << entries.error().to_string();
        EXPECT_EQ(*entries, c.entries) << c.name;
    }
}

TEST(ReadDictionary, ReportsFailures) {
    const testing::TempDir dir;
    std::filesystem::create_directory(dir.path() / "folder");
    const std::string fifo = (dir.path() / "keys.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        Result<Entries, OcrError> result;
        const char* message;
    };
    // Every failure is a preprocess error. OS failures carry the system text and the error number.
    // Invalid UTF-8 fails the whole read, whether later lines are valid or the bad byte ends the
    // file.
    const Case cases[] = {
        {"no path", read_dictionary(std::nullopt), "no character list found for recognizer"},
        {"missing file", read_dictionary((dir.path() / "missing.txt").string()),
         "failed to open rec_keys_path: No such file or directory (os error 2)"},
        {"a folder", read_dictionary((dir.path() / "folder").string()),
         "failed to read rec_keys_path: Is a directory (os error 21)"},
        // Not read at all: a FIFO without a writer would hold the read for ever.
        {"a FIFO", read_dictionary(fifo), "failed to open rec_keys_path: not a regular file"},
        {"invalid UTF-8", read_bytes("good\nb\xff" "d\nlater"),
         "failed to read rec_keys_path: stream did not contain valid UTF-8"},
        {"invalid UTF-8 in the last line", read_bytes("good\n\xc3"),
         "failed to read rec_keys_path: stream did not contain valid UTF-8"},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.result) << c.name;
        EXPECT_EQ(c.result.error(), OcrError::preprocess(c.message)) << c.name;
    }
}

} // namespace
} // namespace vorx
