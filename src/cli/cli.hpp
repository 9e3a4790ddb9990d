// The parsed command line of vorx (`Cli`), the output formats of --format and the table of
// arguments that the parser and the help are both built from.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorx::cli {

enum class OutputFormat : uint8_t { Json, Text, Tsv, Markdown, TextOrdered };

// A value of --format as the help and the error texts show it.
struct PossibleValue {
    OutputFormat format;
    std::string_view name;
    std::string_view help;
};

// Every format in listing, matching and suggestion order.
const std::array<PossibleValue, 5>& output_format_values();
const PossibleValue& to_possible_value(OutputFormat format);
// The exact name, or nothing ("JSON" is not "json").
std::optional<OutputFormat> parse_output_format(std::string_view name);
// "json", the default of --format.
std::string_view format_default_value();
// "[possible values: json, text, tsv, markdown, text-ordered]".
std::string possible_values_line();

// The parsed command line. Paths are byte strings used unchanged and never empty.
struct Cli {
    std::string det_model;
    std::string rec_model;
    std::string dict;
    std::optional<std::string> image;
    OutputFormat format = OutputFormat::Json;
    bool enable_orient = false;
    std::optional<std::string> orient_model;
    bool enable_unwarp = false;
    std::optional<std::string> unwarp_model;
    bool serve = false;
    std::optional<std::string> socket;
    std::optional<uint64_t> idle;

    bool operator==(const Cli&) const = default;
};

// How an argument takes its value.
enum class ArgValue : uint8_t { Path, Format, U64, Switch, Help };

// One argument of the definition. `display` is how messages name it ("--det-model <DET_MODEL>",
// "--serve", "[IMAGE]").
struct ArgSpec {
    enum class Id : uint8_t {
        DetModel, RecModel, Dict, Image, Format, EnableOrient, OrientModel,
        EnableUnwarp, UnwarpModel, Serve, Socket, Idle, Help
    };
    Id id;
    char short_name;             // 0 when there is none
    std::string_view long_name;  // without "--"; empty for the positional
    std::string_view value_name; // empty for switches
    bool required;
    ArgValue value;
    std::string_view help;
    std::string_view display;
};

// Definition order, which is also the order of the help; the help option is last.
const std::array<ArgSpec, 13>& arg_specs();
const ArgSpec& arg_spec(ArgSpec::Id id);

inline constexpr std::string_view kAbout = "Vorta! - A pure C++ OCR tool running PP-OCR models";
// The usage line after the program name.
inline constexpr std::string_view kUsageTail =
    " [OPTIONS] --det-model <DET_MODEL> --rec-model <REC_MODEL> --dict <DICT> [IMAGE]";
// The command's own name, used when the process path has no file-name part.
inline constexpr std::string_view kCommandName = "vorta";

} // namespace vorx::cli
