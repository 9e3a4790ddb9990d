// The accept loop with a fake recognizer: connections served in turn, a silent client timed
// out while the next one waits, and the idle exit.
#include "cli/accept_loop.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <thread>

#include "cli/daemon_socket.hpp"
#include "temp_dir.hpp"
#include "test_sockets.hpp"

namespace vorx::cli {
namespace {

using testing::connect_to;
using testing::read_all;
using testing::TempDir;
using namespace std::chrono_literals;

Result<OcrResponse, OcrError> echo_path(const ImageSource& source) {
    return OcrResponse{std::vector<TextLine>{TextLine{source.path, 1.0f, {}, {}}}};
}

TEST(IdleTimeout, Formatting) {
    EXPECT_EQ(format_idle_timeout(600), "600s");
    EXPECT_EQ(format_idle_timeout(1), "1s");
    EXPECT_EQ(format_idle_timeout(0), "0ns");
}

// The idle test counts whole seconds and exits once they reach the timeout, not after it.
TEST(IdleTimeout, ReachedWhenTheWholeSecondsElapsedReachTheTimeout) {
    struct Case {
        std::chrono::steady_clock::duration elapsed;
        uint64_t idle_seconds;
        bool reached;
    };
    const Case cases[] = {
        {0ns, 0, true},
        {1ns, 0, true},
        {999ms, 1, false},
        {1s, 1, true},
        {1999ms, 2, false},
        {2s, 2, true},
        {600s - 1ns, 600, false},
        {600s, 600, true},
        {601s, 600, true},
        {-5s, 0, true},  // a clock that went backwards counts as no time at all
        {-5s, 1, false},
        {std::chrono::hours(1'000'000), UINT64_MAX, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idle_timeout_reached(c.elapsed, c.idle_seconds), c.reached)
            << std::chrono::duration_cast<std::chrono::nanoseconds>(c.elapsed).count() << " ns against "
            << c.idle_seconds << " s";
}

TEST(ServeConnections, ZeroIdleExitsWhenNoConnectionWaits) {
    TempDir dir;
    auto socket = open_daemon_socket(dir.file("d.sock"));
    ASSERT_TRUE(socket);
    EXPECT_TRUE(serve_connections(socket->fd.get(), echo_path, 0, DaemonLimits{}, ::geteuid()));
}

TEST(ServeConnections, SilentClientTimesOutAndTheNextIsServed) {
    TempDir dir;
    const std::string path = dir.file("d.sock");
    auto socket = open_daemon_socket(path);
    ASSERT_TRUE(socket);

    // Both connect before the loop starts: the silent one is accepted first.
    UniqueFd silent = connect_to(path);
    UniqueFd waiting = connect_to(path);
    ASSERT_TRUE(silent.get() >= 0 && waiting.get() >= 0);
    const std::string request = "text\n/img/next.png\n";
    ASSERT_EQ(::send(waiting.get(), request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));

    ::testing::internal::CaptureStderr();
    const DaemonLimits limits{200ms, 200ms, 4096};
    auto served = std::async(std::launch::async, [&] {
        return serve_connections(socket->fd.get(), echo_path, 1, limits, ::geteuid());
    });
    EXPECT_EQ(read_all(waiting.get()), "/img/next.png\n");
    EXPECT_EQ(read_all(silent.get()), "");  // closed without a reply
    EXPECT_TRUE(served.get());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "conn error: the request did not arrive in time\n");
}

// The loop's idle wait ends when a connection arrives: with one already waiting, a wait of an
// hour returns at once (were it a blind sleep, the test would run into ctest's time limit), and
// the loop then serves clients that connect while it waits.
TEST(ServeConnections, IdleWaitEndsWhenAConnectionArrives) {
    TempDir dir;
    const std::string path = dir.file("d.sock");
    auto socket = open_daemon_socket(path);
    ASSERT_TRUE(socket);
    UniqueFd early = connect_to(path);
    ASSERT_GE(early.get(), 0);
    wait_for_connection(socket->fd.get(), std::chrono::hours(1));
    early.reset();

    auto served = std::async(std::launch::async, [&] {
        return serve_connections(socket->fd.get(), echo_path, 1, DaemonLimits{}, ::geteuid());
    });
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(50ms);
        UniqueFd client = connect_to(path);
        ASSERT_GE(client.get(), 0);
        const std::string request = "text\n/img/" + std::to_string(i) + ".png\n";
        ASSERT_EQ(::send(client.get(), request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
        EXPECT_EQ(read_all(client.get()), "/img/" + std::to_string(i) + ".png\n");
    }
    EXPECT_TRUE(served.get());
}

TEST(ServeConnections, BrokenListeningSocketEndsTheLoop) {
    UniqueFd not_listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0));
    auto served = serve_connections(not_listening.get(), echo_path, 600, DaemonLimits{}, ::geteuid());
    ASSERT_FALSE(served);
    EXPECT_EQ(served.error().kind(), IoError::Kind::InvalidInput);
}

} // namespace
} // namespace vorx::cli
