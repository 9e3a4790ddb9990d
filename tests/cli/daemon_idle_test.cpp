// The idle timeout the daemon serves with, seen without waiting for it: this program defines
// the accept loop's functions itself, so the linker leaves out accept_loop.cpp and run_daemon
// hands its timeout to a stand-in that records it and returns at once. Everything else, from
// the arguments to the socket file and the real models, is the daemon's own.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/accept_loop.hpp"
#include "cli/run.hpp"
#include "temp_dir.hpp"

namespace vorx::cli {
namespace {

std::optional<uint64_t> served_idle_seconds;

} // namespace

std::string format_idle_timeout(uint64_t seconds) { return std::to_string(seconds) + "s"; }

void wait_for_connection(int, std::chrono::milliseconds) {}

Result<void, IoError> serve_connections(int, const Recognizer&, uint64_t idle_seconds, const DaemonLimits&, uid_t) {
    served_idle_seconds = idle_seconds;
    return {};
}

namespace {

const std::string kModels = VORX_MODELS_DIR;

TEST(DaemonIdleTimeout, TenMinutesUnlessGiven) {
    struct Case {
        const char* name;
        std::vector<std::string> idle_args;
        uint64_t seconds;
    };
    const Case cases[] = {{"no --idle", {}, 600}, {"--idle 7", {"--idle", "7"}, 7}};
    for (const Case& c : cases) {
        testing::TempDir dir;
        std::vector<std::string> args = {"vorx", "--det-model", kModels + "/det.mnn", "--rec-model",
                                         kModels + "/rec.mnn", "--dict", kModels + "/ppocr_keys_v1.txt",
                                         "--serve", "--socket", dir.file("vorx.sock")};
        args.insert(args.end(), c.idle_args.begin(), c.idle_args.end());
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());

        served_idle_seconds.reset();
        EXPECT_EQ(vorx_main(static_cast<int>(argv.size()), argv.data()), 0) << c.name;
        EXPECT_EQ(served_idle_seconds, c.seconds) << c.name;
    }
}

} // namespace
} // namespace vorx::cli
