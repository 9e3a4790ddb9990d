// The argument table and the --format values.
#include "cli/cli.hpp"

namespace vorx::cli {

// A function-local static, built on first use and shared by reference; its order must follow the
// OutputFormat declaration, because to_possible_value indexes by enum value.
const std::array<PossibleValue, 5>& output_format_values() {
    static const std::array<PossibleValue, 5> values{{
        {OutputFormat::Json, "json", "JSON output with full details"},
        {OutputFormat::Text, "text", "Plain text, one line per detected text"},
        {OutputFormat::Tsv, "tsv", "TSV format: text\\tscore\\tx1,y1,x2,y2,x3,y3,x4,y4"},
        {OutputFormat::Markdown, "markdown", "Markdown format with metadata and ordering"},
        {OutputFormat::TextOrdered, "text-ordered", "Plain text ordered by position"},
    }};
    return values;
}

const PossibleValue& to_possible_value(OutputFormat format) {
    // Example: OutputFormat::Tsv has value 2, so it maps to the third entry, "tsv".
    return output_format_values()[static_cast<size_t>(format)];
}

std::optional<OutputFormat> parse_output_format(std::string_view name) {
    // Exact byte comparison over the five entries; the first match wins.
    for (const PossibleValue& value : output_format_values())
        if (value.name == name) return value.format;
    return std::nullopt;
}

// Read from the table, so the default's name cannot differ from the listed one.
std::string_view format_default_value() { return to_possible_value(OutputFormat::Json).name; }

std::string possible_values_line() {
    std::string names;
    for (const PossibleValue& value : output_format_values()) {
        // A separator goes only between names, none before the first.
        if (!names.empty()) names += ", ";
        names += value.name;
    }
    return "[possible values: " + names + "]";
}

// Entries must stay in ArgSpec::Id order, because arg_spec and the parser's seen_ bits index by Id
// value, and three entries are marked required.
const std::array<ArgSpec, 13>& arg_specs() {
    using Id = ArgSpec::Id;
    static const std::array<ArgSpec, 13> specs{{
        {Id::DetModel, 0, "det-model", "DET_MODEL", true, ArgValue::Path,
         "Path to detection model (ONNX)", "--det-model <DET_MODEL>"},
        {Id::RecModel, 0, "rec-model", "REC_MODEL", true, ArgValue::Path,
         "Path to recognition model (ONNX)", "--rec-model <REC_MODEL>"},
        {Id::Dict, 0, "dict", "DICT", true, ArgValue::Path, "Path to dictionary file", "--dict <DICT>"},
        {Id::Image, 0, "", "IMAGE", false, ArgValue::Path, "Input image path (one-shot mode)", "[IMAGE]"},
        {Id::Format, 'f', "format", "FORMAT", false, ArgValue::Format, "Output format",
         "--format <FORMAT>"},
        {Id::EnableOrient, 0, "enable-orient", "", false, ArgValue::Switch,
         "Enable document orientation classification", "--enable-orient"},
        {Id::OrientModel, 0, "orient-model", "ORIENT_MODEL", false, ArgValue::Path,
         "Path to orientation classification model (lcnet.mnn)", "--orient-model <ORIENT_MODEL>"},
        {Id::EnableUnwarp, 0, "enable-unwarp", "", false, ArgValue::Switch, "Enable text unwarping",
         "--enable-unwarp"},
        {Id::UnwarpModel, 0, "unwarp-model", "UNWARP_MODEL", false, ArgValue::Path,
         "Path to text unwarping model (uvdoc.mnn)", "--unwarp-model <UNWARP_MODEL>"},
        {Id::Serve, 0, "serve", "", false, ArgValue::Switch,
         "Run as a persistent daemon: load model once, serve OCR over a Unix socket. Each connection "
         "sends two lines: \"<format>\\\\n<image_path>\\\\n\"",
         "--serve"},
        {Id::Socket, 0, "socket", "SOCKET", false, ArgValue::Path, "Unix socket path for --serve mode",
         "--socket <SOCKET>"},
        {Id::Idle, 0, "idle", "IDLE", false, ArgValue::U64,
         "Idle timeout (seconds) for --serve; daemon exits after this long without requests",
         "--idle <IDLE>"},
        // The help text of -h depends on the help form; the help renderer supplies it.
        {Id::Help, 'h', "help", "", false, ArgValue::Help, "", "--help"},
    }};
    // Shared by the parser and the help, so both show the same names, help texts and order.
    return specs;
}

// Relies on table position equal to the Id value: arg_spec(Id::Idle) is entry 11.
const ArgSpec& arg_spec(ArgSpec::Id id) { return arg_specs()[static_cast<size_t>(id)]; }

} // namespace vorx::cli
