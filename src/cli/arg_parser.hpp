// The command-line parser: one pass over the process arguments, driven by the argument table;
// the first error, or a help request, stops it where the argument is met.
#pragma once

#include <span>
#include <string>

#include "cli/cli.hpp"
#include "common/result.hpp"

namespace vorx::cli {

// Why parsing stopped without a Cli: the help was asked for (standard output, status 0), or a
// usage error (standard error, status 2). `text` is complete, final newline included.
struct ParseStop {
    enum class Kind : uint8_t { Help, Usage };
    Kind kind;
    std::string text;

    int status() const { return kind == Kind::Help ? 0 : 2; }
};

// Parses all process arguments, the first being the program path. Values of options come
// joined with "=" or as the next argument (-f also joined directly: -fjson, -f=json); options
// may stand before or after the image; everything after "--" is the image.
Result<Cli, ParseStop> parse_cli(std::span<const std::string> args);

} // namespace vorx::cli
