// Fuzzes the command-line parser: the input, split at NUL bytes, is the argument list after the
// program path. Every outcome must be a Cli, help or a usage error with its status.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/arg_parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args = {"vorx"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    args.push_back(current);

    vorx::Result<vorx::cli::Cli, vorx::cli::ParseStop> parsed = vorx::cli::parse_cli(args);
    if (parsed) {
        // A parsed command line always names the three model files.
        if (parsed->det_model.empty() || parsed->rec_model.empty() || parsed->dict.empty()) std::abort();
    } else {
        const vorx::cli::ParseStop& stop = parsed.error();
        const bool usage = stop.kind == vorx::cli::ParseStop::Kind::Usage;
        if (stop.status() != (usage ? 2 : 0) || (usage && stop.text.rfind("error: ", 0) != 0)) std::abort();
    }
    return 0;
}
