// The two modes of vorx and the main routine that chooses between them.
#pragma once

#include "cli/cli.hpp"
#include "cli/main_error.hpp"
#include "common/result.hpp"
#include "ocr/records.hpp"

namespace vorx::cli {

// The options of every recognise call of the tool: nothing overridden, rows out.
OcrOptions line_options();

// Loads the models, recognises `cli.image` and writes the rows to standard output in
// `cli.format`; progress goes to standard error.
Result<void, MainError> run_once(const Cli& cli);

// Serves recognition requests on `cli.socket` until the idle timeout.
Result<void, MainError> run_daemon(const Cli& cli);

// The whole program: prepares the standard streams, parses the arguments, runs a mode and
// returns the exit status (0 success or help, 1 error, 2 usage error).
int vorx_main(int argc, char** argv);

} // namespace vorx::cli
