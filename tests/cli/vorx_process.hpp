// Runs the vorx executable for end-to-end tests: one-shot runs with their status and output,
// and a daemon in the background with clients that talk to its socket.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.hpp"
#include "test_sockets.hpp"

namespace vorx::cli::testing {

inline const std::string kModels = VORX_MODELS_DIR;
inline const std::string kData = VORX_TEST_DATA_DIR;

inline std::vector<std::string> model_args() {
    return {"--det-model", kModels + "/det.mnn", "--rec-model", kModels + "/rec.mnn", "--dict",
            kModels + "/ppocr_keys_v1.txt"};
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// How the child's standard output is set up: a file by path, an open descriptor, or closed.
struct StdoutTarget {
    std::string path;
    int fd = -1;
    bool closed = false;
};

// Starts vorx with `args`, standard output as `out` says and standard error to `err_path`.
inline pid_t spawn_vorx(const std::vector<std::string>& args, const StdoutTarget& out, const std::string& err_path) {
    std::vector<char*> argv;
    std::string program = VORX_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out_fd = out.path.empty() ? out.fd : ::open(out.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        if ((out_fd < 0 && !out.closed) || err < 0 || in < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(err, 2);
        if (out.closed) {
            ::close(1);
        } else {
            ::dup2(out_fd, 1);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

inline int wait_status(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs vorx to its end with standard output and error captured.
inline RunResult run_vorx(const std::vector<std::string>& args) {
    TempDir dir;
    RunResult result;
    result.status = wait_status(spawn_vorx(args, StdoutTarget{dir.file("out")}, dir.file("err")));
    result.out = read_file(dir.file("out"));
    result.err = read_file(dir.file("err"));
    return result;
}

// Runs vorx to its end with standard output elsewhere (e.g. /dev/full, a pipe, closed).
inline RunResult run_vorx_with_stdout(const std::vector<std::string>& args, const StdoutTarget& out) {
    TempDir dir;
    RunResult result;
    result.status = wait_status(spawn_vorx(args, out, dir.file("err")));
    result.err = read_file(dir.file("err"));
    return result;
}

inline std::vector<std::string> with_models(std::vector<std::string> extra) {
    std::vector<std::string> args = model_args();
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// Sends `request` on a new connection to the socket at `path`, closes the sending side and
// returns everything the daemon replies before it closes.
inline std::string ask(const std::string& path, const std::string& request, bool close_writes = true) {
    const UniqueFd fd = connect_to(path);
    if (fd.get() < 0) return "<connect failed>";
    (void)::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL);
    if (close_writes) ::shutdown(fd.get(), SHUT_WR);
    return read_all(fd.get());
}

// A daemon started in the background; killed at the end if it is still running.
class Daemon {
public:
    Daemon(const TempDir& dir, const std::string& socket_path, std::vector<std::string> extra)
        : err_path_(dir.file("daemon.err")) {
        std::vector<std::string> args = with_models({"--serve", "--socket", socket_path});
        args.insert(args.end(), extra.begin(), extra.end());
        pid_ = spawn_vorx(args, StdoutTarget{dir.file("daemon.out")}, err_path_);
    }
    ~Daemon() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait_status(pid_);
        }
    }
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    // Waits (up to two minutes) until standard error holds `text`.
    bool wait_for_message(const std::string& text) const {
        for (int i = 0; i < 1200; ++i) {
            if (stderr_text().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    std::string stderr_text() const { return read_file(err_path_); }
    // The exit status once the daemon has ended by itself.
    int wait_exit() {
        const int status = wait_status(pid_);
        pid_ = -1;
        return status;
    }

private:
    std::string err_path_;
    pid_t pid_ = -1;
};

} // namespace vorx::cli::testing
