// The texts the command line prints before anything runs: the short (-h) and long (--help)
// help, and usage errors.
#pragma once

#include <string>
#include <string_view>

namespace vorx::cli {

// The file-name part of the process path: its last component, "." components and trailing
// slashes left out. The command's own name when there is none ("/", a path ending in "..") or
// it is not UTF-8.
std::string program_name(std::string_view process_path);

// The help, ending in a newline. The long form puts each help text under its option and lists
// the --format values with their help texts.
std::string render_help(std::string_view program, bool long_form);

// "error: ", the message (which may hold further lines), the usage line and the hint to
// --help, ending in a newline.
std::string render_usage_error(std::string_view program, std::string_view message);

} // namespace vorx::cli
