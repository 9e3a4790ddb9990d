// The vorx daemon end to end with the real models: replies in every format matching the
// one-shot run, error replies, cut-short and silent clients, the socket file's life.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <future>

#include "engine_output.hpp"
#include "vorx_process.hpp"

namespace vorx::cli {
namespace {

using namespace testing;
namespace fs = std::filesystem;

const std::string kPage = fs::weakly_canonical(kData + "/../../samples/page.png").string();
const std::string kBlank = kData + "/cli/blank.png";

TEST(VorxDaemon, ServesRequestsInEveryFormat) {
    // The one-shot outputs first: the daemon's idle clock must not run out meanwhile.
    const std::string one_shot_json = results_of(run_vorx(with_models({kPage})).out);
    const std::string text = results_of(run_vorx(with_models({"-f", "text", kPage})).out);
    ASSERT_NE(text, "");

    TempDir dir;
    const std::string socket = dir.file("vorx.sock");
    ASSERT_TRUE(leave_stale_socket(socket));
    // A request may take longer than a short idle timeout, after which the daemon would exit.
    Daemon daemon(dir, socket, {"--idle", "600", "ignored-image.png"});
    ASSERT_TRUE(daemon.wait_for_message("model loaded; ready\n")) << daemon.stderr_text();
    struct stat info{};
    ASSERT_EQ(::lstat(socket.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The same bytes as the one-shot run, but json without its final newline.
    EXPECT_TRUE(same_results(ask(socket, "json\n" + kPage + "\n") + "\n", one_shot_json));
    EXPECT_EQ(ask(socket, "text\n" + kPage + "\n"), text);
    EXPECT_EQ(ask(socket, "markdown\n" + kPage + "\n"), "```\n" + text + "```\n");
    const std::string tsv = ask(socket, "tsv\n" + kPage + "\n");
    std::string tsv_texts;
    for (size_t start = 0, end; (end = tsv.find('\n', start)) != std::string::npos; start = end + 1)
        tsv_texts += tsv.substr(start, tsv.find('\t', start) - start) + "\n";
    EXPECT_EQ(tsv_texts, text);

    // Line ends, spaces and a path ended by the stream; an image without text.
    EXPECT_EQ(ask(socket, "json\r\n  " + kBlank + " \r\n"), "[]");
    EXPECT_EQ(ask(socket, "json\n" + kBlank), "[]");
    EXPECT_EQ(ask(socket, "text\n" + kBlank + "\n"), "");

    EXPECT_EQ(ask(socket, "json\n/no/such/page.png\n"),
              "ERROR: Image processing error: No such file or directory (os error 2)\n");
    EXPECT_EQ(ask(socket, "json\n"), "");  // cut short: closed without a reply
    EXPECT_EQ(ask(socket, "json\n" + kBlank + "\n"), "[]");  // and the daemon goes on
    EXPECT_EQ(daemon.stderr_text(), "vorx daemon listening on " + socket + "\nmodel loaded; ready\n");
}

TEST(VorxDaemon, SilentClientIsCutOffTheNextIsServedThenIdleExit) {
    TempDir dir;
    const std::string socket = dir.file("vorx.sock");
    Daemon daemon(dir, socket, {"--idle", "1"});
    ASSERT_TRUE(daemon.wait_for_message("model loaded; ready\n")) << daemon.stderr_text();

    // Connects and sends half a request, then nothing, holding the connection open.
    auto silent = std::async(std::launch::async, [&] { return ask(socket, "json\n", false); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string reply = ask(socket, "text\n/no/such.png\n");
    EXPECT_EQ(reply, "ERROR: Image processing error: No such file or directory (os error 2)\n");
    EXPECT_EQ(silent.get(), "");
    EXPECT_EQ(daemon.wait_exit(), 0);
    EXPECT_TRUE(daemon.stderr_text().ends_with(
        "model loaded; ready\nconn error: the request did not arrive in time\nidle timeout 1s, exiting\n"))
        << daemon.stderr_text();
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
}

TEST(VorxDaemon, ZeroIdleExitsAtOnce) {
    TempDir dir;
    const std::string socket = dir.file("vorx.sock");
    Daemon daemon(dir, socket, {"--idle", "0"});
    EXPECT_EQ(daemon.wait_exit(), 0);
    EXPECT_TRUE(daemon.stderr_text().ends_with("model loaded; ready\nidle timeout 0ns, exiting\n"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
}

TEST(VorxDaemon, RefusesToReplaceAFileThatIsNotASocket) {
    TempDir dir;
    const std::string path = dir.file("notes.txt");
    std::ofstream(path) << "keep me";
    const RunResult run = run_vorx(with_models({"--serve", "--socket", path}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error: Custom { kind: AlreadyExists, error: \"" + path +
                           " exists and is not a socket; refusing to replace it\" }\n");
    EXPECT_EQ(read_file(path), "keep me");
}

TEST(VorxDaemon, RefusesASocketPathTooLongForTheAddress) {
    TempDir dir;
    const std::string prefix = dir.path() + "/";
    const std::string path = prefix + std::string(108 - prefix.size(), 's');
    const RunResult run = run_vorx(with_models({"--serve", "--socket", path}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error: Custom { kind: InvalidInput, error: \"path must be shorter than SUN_LEN\" }\n");
}

TEST(VorxDaemon, RefusesWhileAnotherDaemonIsLive) {
    TempDir dir;
    const std::string socket = dir.file("vorx.sock");
    Daemon first(dir, socket, {"--idle", "30"});
    ASSERT_TRUE(first.wait_for_message("vorx daemon listening on")) << first.stderr_text();
    const RunResult second = run_vorx(with_models({"--serve", "--socket", socket}));
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, "Error: Os { code: 98, kind: AddrInUse, message: \"Address already in use\" }\n");
    ASSERT_TRUE(first.wait_for_message("model loaded; ready\n"));
    EXPECT_EQ(ask(socket, "json\n/no/such.png\n"),
              "ERROR: Image processing error: No such file or directory (os error 2)\n");
}

} // namespace
} // namespace vorx::cli
