// Fuzzes one daemon connection over a socket pair: the input is everything the client sends
// before closing its side. A complete request (a first line ending in "\n", a non-empty second
// line, both UTF-8 and within the size limit) must reach the recogniser with its trimmed path
// and get exactly the reply its word asks for; anything else must get no reply at all.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/connection.hpp"
#include "cli/request_io.hpp"
#include "cli/writers.hpp"
#include "common/debug_quote.hpp"
#include "common/open_file.hpp"

namespace {

using vorx::TextLine;

// Rows the fake recogniser derives from a path: one per 8 bytes (at most 4), their texts the
// path's slices and their numbers its bytes' bit patterns, so NaN and infinities occur.
std::vector<TextLine> rows_of(std::string_view path) {
    std::vector<TextLine> rows;
    for (size_t at = 0; at < path.size() && rows.size() < 4; at += 8) {
        TextLine row;
        row.text = std::string(path.substr(at, 8));
        uint32_t bits = 0;
        std::memcpy(&bits, row.text.data(), std::min<size_t>(row.text.size(), 4));
        std::memcpy(&row.score, &bits, 4);
        for (size_t i = 0; i < 4; ++i) {
            row.box_points[i] = {static_cast<float>(bits >> i), -static_cast<float>(at + i)};
        }
        row.frame = vorx::frame_from_points(row.box_points);
        rows.push_back(row);
    }
    return rows;
}

// A path that starts with '!' fails as a missing file would.
vorx::Result<vorx::OcrResponse, vorx::OcrError> fake_recognize(const vorx::ImageSource& source) {
    if (!source.path.empty() && source.path[0] == '!')
        return vorx::Err(vorx::OcrError::image("No such file or directory (os error 2)"));
    return vorx::OcrResponse{rows_of(source.path)};
}

// The request the input holds, by the protocol's rules; none when it is cut short or breaks a
// limit.
std::optional<vorx::cli::Request> expected_request(std::string_view input, size_t max_line) {
    const size_t first_end = input.find('\n');
    if (first_end == std::string_view::npos || first_end + 1 == input.size()) return std::nullopt;
    const std::string_view word = input.substr(0, first_end);
    const std::string_view rest = input.substr(first_end + 1);
    const std::string_view path = rest.substr(0, rest.find('\n'));
    if (word.size() > max_line || path.size() > max_line) return std::nullopt;
    if (!vorx::is_valid_utf8(word) || !vorx::is_valid_utf8(path)) return std::nullopt;
    return vorx::cli::Request{std::string(vorx::cli::trim_white_space(word)),
                              std::string(vorx::cli::trim_white_space(path))};
}

std::string read_to_end(int fd) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            bytes.append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            return bytes;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Larger inputs would block the single-threaded writer on a full socket buffer.
    if (size > 65536) return 0;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    vorx::UniqueFd daemon(fds[0]);
    const vorx::UniqueFd client(fds[1]);
    if (size > 0 && ::send(client.get(), data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) return 0;
    ::shutdown(client.get(), SHUT_WR);

    const vorx::cli::DaemonLimits limits{std::chrono::milliseconds(50), std::chrono::milliseconds(50), 256};
    std::optional<std::string> recognized_path;
    const vorx::cli::Recognizer recognize = [&](const vorx::ImageSource& source) {
        recognized_path = source.path;
        return fake_recognize(source);
    };
    const auto served = vorx::cli::handle_connection(daemon.get(), recognize, limits, ::getuid());
    daemon.reset();
    const std::string reply = read_to_end(client.get());

    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::optional<vorx::cli::Request> request = expected_request(input, limits.max_line_bytes);
    if (!request) {
        // Cut short or over a limit: the recogniser is not asked and nothing is sent.
        if (recognized_path || !reply.empty()) std::abort();
        return 0;
    }
    if (!served) std::abort();
    std::string expected;
    if (request->path.find('\0') != std::string::npos) {
        // A C path ends at a NUL: refused before the recogniser.
        if (recognized_path) std::abort();
        expected = "ERROR: Image processing error: file name contained an unexpected NUL byte\n";
    } else {
        if (recognized_path != request->path) std::abort();
        const auto response = fake_recognize(vorx::ImageSource::from_path(request->path));
        expected = response ? vorx::cli::format_reply(response->lines(), request->word)
                            : "ERROR: " + response.error().to_string() + "\n";
    }
    if (reply != expected) std::abort();
    return 0;
}
