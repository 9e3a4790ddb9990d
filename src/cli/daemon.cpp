// The daemon: socket first, then the models, then the accept loop until the idle timeout.
#include <unistd.h>

#include "cli/accept_loop.hpp"
#include "cli/daemon_socket.hpp"
#include "cli/run.hpp"
#include "cli/std_streams.hpp"
#include "common/debug_quote.hpp"
#include "ocr/engine.hpp"

namespace vorx::cli {

Result<void, MainError> run_daemon(const Cli& cli) {
    if (!cli.socket) return Err(MainError("serve mode requires --socket <path>"));
    const std::string& path = *cli.socket;

    Result<DaemonSocket, IoError> socket = open_daemon_socket(path);
    if (!socket) return Err(socket.take_error());
    report("vorx daemon listening on " + utf8_lossy(path));

    // Clients that connect while the models load wait in the listen backlog.
    VORX_TRY_ASSIGN(OcrEngine engine, OcrEngine::create(OcrConfig::create(cli.det_model, cli.rec_model, cli.dict)));
    report("model loaded; ready");

    const OcrOptions options = line_options();
    const Recognizer recognize = [&](const ImageSource& source) { return engine.recognize(source, options); };
    const uint64_t idle_seconds = cli.idle.value_or(600);
    Result<void, IoError> served = serve_connections(socket->fd.get(), recognize, idle_seconds, DaemonLimits{}, ::geteuid());
    if (!served) return Err(served.take_error());

    report("idle timeout " + format_idle_timeout(idle_seconds) + ", exiting");
    remove_daemon_socket(path, *socket);
    return {};
}

} // namespace vorx::cli
