// The main routine: standard streams, arguments, the chosen mode, and how the process ends.
#include <string>
#include <vector>

#include "cli/arg_parser.hpp"
#include "cli/run.hpp"
#include "cli/std_streams.hpp"

namespace vorx::cli {
namespace {

Result<void, MainError> run(const Cli& cli) {
    if (cli.serve) return run_daemon(cli);
    if (!cli.image) return Err(MainError("missing <image> argument (or use --serve)"));
    return run_once(cli);
}

} // namespace

int vorx_main(int argc, char** argv) {
    if (!prepare_std_streams()) return 1;
    const std::vector<std::string> args(argv, argv + argc);
    Result<Cli, ParseStop> cli = parse_cli(args);
    Result<void, MainError> result;
    if (!cli) {
        const ParseStop& stop = cli.error();
        if (stop.kind == ParseStop::Kind::Usage) {
            write_stderr(stop.text);
            return stop.status();
        }
        // Help that cannot be written is a failed run, not a success.
        Result<void, IoError> written = write_stdout(stop.text);
        if (written) return stop.status();
        result = Err(written.take_error());
    } else {
        result = run(*cli);
    }
    if (result) return 0;
    report("Error: " + result.error().debug_string());
    return 1;
}

} // namespace vorx::cli
