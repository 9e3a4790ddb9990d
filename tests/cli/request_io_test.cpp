// Reading the daemon's two-line request within its limits, and trimming.
#include "cli/request_io.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "test_sockets.hpp"

namespace vorx::cli {
namespace {

using testing::SocketPair;
using namespace std::chrono_literals;

// Two durations of 200 ms and a 64-byte line limit, so the timeout cases end quickly and the
// length cases need only short strings.
const DaemonLimits kShort{200ms, 200ms, 64};

// Every byte is sent before reading starts; shutting down the client's writes lets the daemon end
// see end of stream. The pair is destroyed only after read_request returns.
Result<std::optional<Request>, IoError> read_after(std::string_view sent, bool close_writes,
                                                   const DaemonLimits& limits = kShort) {
    SocketPair pair;
    pair.send(sent);
    if (close_writes) pair.close_client_writes();
    return read_request(pair.daemon.get(), limits);
}

// Only code points with the Unicode White_Space property are removed, multi-byte ones included,
// and only at the two ends; a zero-width space stays.
TEST(TrimWhiteSpace, UnicodeWhiteSpaceBothEnds) {
    struct Case {
        const char* text;
        const char* trimmed;
    };
    const Case cases[] = {
        {"json", "json"},
        {"  json \r\n", "json"},
        {"\t\x0b\x0c json", "json"},
        {"\xC2\xA0/tmp/a b.png\xE3\x80\x80", "/tmp/a b.png"},  // no-break and ideographic spaces
        {"\xE2\x80\x8A" "x" "\xE2\x80\xA8", "x"},                // hair space, line separator
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},                      // zero-width space is not White_Space
        {" \r\n ", ""},
    };
    for (const Case& test : cases) EXPECT_EQ(trim_white_space(test.text), test.trimmed) << test.text;
}

TEST(ReadRequest, TwoLinesTrimmed) {
    struct Case {
        const char* sent;
        bool close_writes;
        const char* word;
        const char* path;
    };
    // The trailing \r of CRLF lines is removed by trimming, since it is white space; an empty word
    // and path are still a request.
    const Case cases[] = {
        {"json\n/tmp/a.png\n", false, "json", "/tmp/a.png"},
        {"json\r\n/tmp/a.png\r\n", false, "json", "/tmp/a.png"},
        {"  tsv \n  /tmp/a b.png  \n", false, "tsv", "/tmp/a b.png"},
        {"text\n/tmp/a.png", true, "text", "/tmp/a.png"},             // the second line may end with the stream
        {"text\n/tmp/a.png\nextra bytes", false, "text", "/tmp/a.png"},  // ignored
        {"\n\n", false, "", ""},
    };
    for (const Case& test : cases) {
        auto request = read_after(test.sent, test.close_writes);
        ASSERT_TRUE(request) << test.sent << ": " << request.error().to_string();
        ASSERT_TRUE(request->has_value()) << test.sent;
        EXPECT_EQ((*request)->word, test.word);
        EXPECT_EQ((*request)->path, test.path);
    }
}

TEST(ReadRequest, EndedEarlyGivesNoRequest) {
    // A stream that ends before the second line is complete gives success with no request, not an
    // error, so a client that disconnects early is not reported as malformed.
    for (const char* sent : {"", "json", "json\n"}) {
        auto request = read_after(sent, true);
        ASSERT_TRUE(request) << sent;
        EXPECT_FALSE(request->has_value()) << sent;
    }
}

// The client thread sends three pieces 20 ms apart, splitting both lines, so read_request must
// keep reading and join the pieces within its 2 s limits.
TEST(ReadRequest, LinesArrivingInPieces) {
    SocketPair pair;
    std::thread client([&] {
        pair.send("js");
        std::this_thread::sleep_for(20ms);
        pair.send("on\n/tmp/");
        std::this_thread::sleep_for(20ms);
        pair.send("a.png\n");
    });
    auto request = read_request(pair.daemon.get(), DaemonLimits{2s, 2s, 64});
    client.join();
    ASSERT_TRUE(request && request->has_value());
    EXPECT_EQ((*request)->word, "json");
    EXPECT_EQ((*request)->path, "/tmp/a.png");
}

TEST(ReadRequest, Failures) {
    struct Case {
        std::string sent;
        bool close_writes;
        IoError::Kind kind;
        const char* message;
    };
    // 65 bytes is one over the 64-byte limit.
    const std::string long_line(65, 'x');
    // Invalid UTF-8 is refused, both a stray 0xff byte and a sequence cut short by the newline; an
    // over-long line is refused whether it ends with a newline or with the stream; a partial
    // request on an open connection times out instead of giving no request.
    const Case cases[] = {
        {"json\n/tmp/\xff.png\n", false, IoError::Kind::InvalidData, "stream did not contain valid UTF-8"},
        {"\xC3\n", false, IoError::Kind::InvalidData, "stream did not contain valid UTF-8"},
        {long_line + "\n", false, IoError::Kind::InvalidData, "request line longer than 64 bytes"},
        {"json\n" + long_line, true, IoError::Kind::InvalidData, "request line longer than 64 bytes"},
        // A client that sends part of a request and then nothing.
        {"json\n/tmp/a", false, IoError::Kind::TimedOut, "the request did not arrive in time"},
        {"", false, IoError::Kind::TimedOut, "the request did not arrive in time"},
    };
    for (const Case& test : cases) {
        auto request = read_after(test.sent, test.close_writes);
        ASSERT_FALSE(request) << test.message;
        EXPECT_EQ(request.error().kind(), test.kind);
        EXPECT_EQ(request.error().to_string(), test.message);
    }
    // A line of exactly the limit is accepted.
    auto at_limit = read_after(std::string(64, 'x') + "\n" + std::string(64, 'y') + "\n", false);
    ASSERT_TRUE(at_limit && at_limit->has_value());
}

TEST(ReadRequest, OverLongLineIsRefusedWithoutReadingItAll) {
    SocketPair pair;
    // 64 KiB without a newline from a client that keeps the connection open.
    pair.send(std::string(65536, 'x'));
    auto request = read_request(pair.daemon.get(), DaemonLimits{2s, 2s, 4096});
    ASSERT_FALSE(request);
    EXPECT_EQ(request.error().to_string(), "request line longer than 4096 bytes");
}

TEST(WriteAll, WholeReplyOrError) {
    SocketPair pair;
    // A reply larger than the socket buffer forces write_all to continue through partial writes on
    // the non-blocking descriptor while the client thread drains it.
    const std::string reply(200000, 'r');  // more than the socket buffer holds
    std::string received;
    std::thread client([&] { received = pair.client_reads_all(); });
    EXPECT_TRUE(write_all(pair.daemon.get(), reply, 5s));
    // Closing the daemon's end makes the client's read return 0, ending client_reads_all; without
    // it join would wait forever.
    pair.daemon.reset();
    client.join();
    EXPECT_EQ(received, reply);
}

TEST(WriteAll, ClientThatNeverReadsTimesOut) {
    SocketPair pair;
    // A 4 MiB reply that nobody reads fills the buffer, and write_all must give up after 200 ms
    // with TimedOut.
    auto written = write_all(pair.daemon.get(), std::string(1 << 22, 'r'), 200ms);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind(), IoError::Kind::TimedOut);
}

TEST(WriteAll, ClosedClientIsBrokenPipe) {
    SocketPair pair;
    // With the client's end closed, the write fails with EPIPE, returned as an error; the test
    // process must survive it.
    pair.client.reset();
    auto written = write_all(pair.daemon.get(), "reply", 200ms);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().to_string(), "Broken pipe (os error 32)");
}

} // namespace
} // namespace vorx::cli
