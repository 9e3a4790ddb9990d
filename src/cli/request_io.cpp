// Bounded reading of a request and writing of a reply over a non-blocking socket.
#include "cli/request_io.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "common/debug_quote.hpp"

namespace vorx::cli {
namespace {

using Clock = std::chrono::steady_clock;

bool is_white_space(long cp) {
    // Covers the Unicode White_Space code points. A negative value from an invalid sequence
    // matches none of them.
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

// Waits until `fd` is ready for `events` or the deadline passes; false on time-out.
Result<bool, IoError> wait_ready(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        // The deadline is absolute, so a retry after EINTR waits only for the time left. Rounding
        // up to whole milliseconds keeps a sub-millisecond remainder from ending the wait early.
        // The 2^30 cap keeps the timeout within poll's int.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
        // Any returned event counts as ready, including an error or hang-up; the following read or
        // send then reports it. A zero result loops until `left` runs out.
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return Err(IoError::from_errno(errno));
    }
}

class LineReader {
public:
    // The deadline is fixed here, so read_timeout bounds the whole request across both read_line
    // calls, not each read.
    LineReader(int fd, const DaemonLimits& limits)
        : fd_(fd), max_line_(limits.max_line_bytes), deadline_(Clock::now() + limits.read_timeout) {}

    // The next line with its "\n" if it has one; empty when the stream ended first.
    Result<std::string, IoError> read_line() {
        std::string line;
        for (;;) {
            const auto begin = buffer_.begin() + static_cast<long>(start_);
            const auto end = buffer_.begin() + static_cast<long>(end_);
            const auto newline = std::find(begin, end, '\n');
            const bool complete = newline != end;
            // Takes up to and including the newline, or every buffered byte if there is none.
            // start_ moves past what was taken, so the next call resumes there.
            line.append(begin, complete ? newline + 1 : end);
            start_ = static_cast<size_t>((complete ? newline + 1 : end) - buffer_.begin());
            // Checked after every chunk, so a line grows at most one buffer past the limit. The
            // newline is not counted: with 4096, 4096 bytes plus "\n" pass and 4097 fail.
            if (line.size() - (complete ? 1 : 0) > max_line_)
                return Err(IoError::custom(IoError::Kind::InvalidData,
                                           "request line longer than " + std::to_string(max_line_) + " bytes"));
            if (complete) break;
            VORX_TRY_ASSIGN(const size_t filled, refill());
            // At end of stream the bytes gathered so far are returned: a last line without a
            // newline, or empty if none came.
            if (filled == 0) break;
        }
        // Checked on the whole line because a multi-byte character may be split across two
        // refills.
        if (!is_valid_utf8(line))
            return Err(IoError::custom(IoError::Kind::InvalidData, "stream did not contain valid UTF-8"));
        return line;
    }

private:
    // Reads what has arrived into the emptied buffer; 0 at the end of the stream.
    Result<size_t, IoError> refill() {
        // Only called once the buffer is used up, so resetting both offsets drops no data.
        start_ = end_ = 0;
        for (;;) {
            const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
            // A read of 0 is end of stream and is returned as such.
            if (got >= 0) {
                end_ = static_cast<size_t>(got);
                return end_;
            }
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return Err(IoError::from_errno(errno));
            // On would-block, waits for input within what remains of the request's deadline, then
            // reads again.
            VORX_TRY_ASSIGN(const bool ready, wait_ready(fd_, POLLIN, deadline_));
            if (!ready)
                return Err(IoError::custom(IoError::Kind::TimedOut, "the request did not arrive in time"));
        }
    }

    int fd_;
    size_t max_line_;
    Clock::time_point deadline_;
    std::array<char, 8192> buffer_{};
    size_t start_ = 0;
    size_t end_ = 0;
};

} // namespace

std::string_view trim_white_space(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        size_t length = 0;
        if (!is_white_space(decode_utf8(text, begin, length))) break;
        begin += length;
    }
    // Scan forward, remembering where the last non-space character ends.
    size_t end = begin;
    // The end is found by a forward scan because UTF-8 characters are decoded from their first
    // byte.
    for (size_t pos = begin; pos < text.size();) {
        size_t length = 0;
        const bool space = is_white_space(decode_utf8(text, pos, length));
        pos += length;
        if (!space) end = pos;
    }
    return text.substr(begin, end - begin);
}

Result<std::optional<Request>, IoError> read_request(int fd, const DaemonLimits& limits) {
    LineReader reader(fd, limits);
    VORX_TRY_ASSIGN(const std::string word, reader.read_line());
    // Empty only when the stream ended before any byte. A bare "\n" is returned as "\n", so a
    // blank first line still counts as a request.
    if (word.empty()) return std::optional<Request>();
    VORX_TRY_ASSIGN(const std::string path, reader.read_line());
    if (path.empty()) return std::optional<Request>();
    return std::optional<Request>(Request{std::string(trim_white_space(word)), std::string(trim_white_space(path))});
}

Result<void, IoError> write_all(int fd, std::string_view bytes, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a closed peer yield an EPIPE error instead of a SIGPIPE signal.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<size_t>(sent));
            continue;
        }
        // A send of 0 with bytes left would otherwise loop without progress, so it ends the write
        // as WriteZero.
        if (sent == 0) return Err(IoError::custom(IoError::Kind::WriteZero, "failed to write whole buffer"));
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Err(IoError::from_errno(errno));
        VORX_TRY_ASSIGN(const bool ready, wait_ready(fd, POLLOUT, deadline));
        if (!ready) return Err(IoError::custom(IoError::Kind::TimedOut, "the reply could not be written in time"));
    }
    return {};
}

} // namespace vorx::cli
