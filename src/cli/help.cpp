// Help and usage-error layout: two-space indents, the option column aligned on the longest
// option, help texts after it (short form) or under it (long form).
#include "cli/help.hpp"

#include <algorithm>

#include "cli/cli.hpp"
#include "cli/concat.hpp"
#include "common/debug_quote.hpp"

namespace vorx::cli {
namespace {

// Ten spaces: the indent under which the long form puts each help text and the --format details.
constexpr std::string_view kNextLineIndent = "          ";

std::string usage_line(std::string_view program) {
    return concat("Usage: ", program, kUsageTail);
}

std::string help_text(const ArgSpec& spec, bool long_form) {
    // Only the help option has a text per form; every other spec prints its own help text
    // unchanged.
    if (spec.value != ArgValue::Help) return std::string(spec.help);
    return long_form ? "Print help (see a summary with '-h')" : "Print help (see more with '--help')";
}

// "-f, --format <FORMAT>" or "    --dict <DICT>" after the two-space indent.
std::string option_column(const ArgSpec& spec) {
    // Without a short name, four spaces stand in for "-f, ", so long names line up: "    --dict
    // <DICT>" sits under "-f, --format <FORMAT>".
    std::string out = spec.short_name ? std::string{'-', spec.short_name, ',', ' '} : "    ";
    return out + std::string(spec.display);
}

// The long form's block under --format: the default, then one line per value.
std::string format_details() {
    size_t widest = 0;
    for (const PossibleValue& value : output_format_values()) widest = std::max(widest, value.name.size());
    std::string out = concat("\n\n", kNextLineIndent, "[default: ", format_default_value(), "]\n\n", kNextLineIndent,
                             "Possible values:");
    for (const PossibleValue& value : output_format_values()) {
        out += concat("\n", kNextLineIndent, "- ", value.name, ": ", std::string(widest - value.name.size(), ' '),
                      value.help);
    }
    return out;
}

std::string short_row(const ArgSpec& spec, size_t column) {
    // A spec with no long name (the positional image argument) shows only its display text, with
    // no dash prefix.
    const std::string left = spec.long_name.empty() ? std::string(spec.display) : option_column(spec);
    // The pad is column minus the left width, so `column` must be at least left.size(). If the
    // widest option column were "-f, --format <FORMAT>" (21), column would be 23 and "    --dict
    // <DICT>" (17) would get 6 spaces.
    std::string out = concat("  ", left, std::string(column - left.size(), ' '), help_text(spec, false));
    // The short form puts the format option's default and possible values on the same row, after
    // its help text.
    if (spec.value == ArgValue::Format)
        out += concat(" [default: ", format_default_value(), "] ", possible_values_line());
    return out + "\n";
}

std::string long_row(const ArgSpec& spec) {
    const std::string left = spec.long_name.empty() ? std::string(spec.display) : option_column(spec);
    std::string out = concat("  ", left, "\n", kNextLineIndent, help_text(spec, true));
    if (spec.value == ArgValue::Format) out += format_details();
    return out + "\n";
}

} // namespace

// Splits on '/' and keeps the last component that is neither empty nor ".". The loop runs to pos
// == size so the piece after the final slash is also visited. So "/usr/bin/vorx/" gives "vorx",
// and "/" leaves `last` empty.
std::string program_name(std::string_view process_path) {
    std::string_view last;
    size_t pos = 0;
    while (pos <= process_path.size()) {
        size_t end = process_path.find('/', pos);
        if (end == std::string_view::npos) end = process_path.size();
        const std::string_view component = process_path.substr(pos, end - pos);
        // Empty components come from repeated or trailing slashes. Skipping them and "." makes
        // "bin/tool/." name "tool".
        if (!component.empty() && component != ".") last = component;
        pos = end + 1;
    }
    // A last component of ".." names no file, so this falls back to the command's own name, just
    // as for an empty or non-UTF-8 one.
    if (last.empty() || last == ".." || !is_valid_utf8(last)) return std::string(kCommandName);
    return std::string(last);
}

std::string render_help(std::string_view program, bool long_form) {
    std::string out = concat(kAbout, "\n\n", usage_line(program), "\n\nArguments:\n");
    const ArgSpec& image = arg_spec(ArgSpec::Id::Image);
    // The image row is aligned on its own width plus two, independent of the options' column.
    out += long_form ? long_row(image) : short_row(image, image.display.size() + 2);

    // Help texts start two columns after the longest option column.
    size_t column = 0;
    // The column is taken only over specs with a long name, the same set the loop below prints;
    // every short_row pad therefore stays non-negative.
    for (const ArgSpec& spec : arg_specs())
        if (!spec.long_name.empty()) column = std::max(column, option_column(spec).size() + 2);

    out += "\nOptions:\n";
    bool first = true;
    for (const ArgSpec& spec : arg_specs()) {
        if (spec.long_name.empty()) continue;
        // In the long form a blank line separates consecutive options, with none before the first.
        if (long_form && !first) out += "\n";
        out += long_form ? long_row(spec) : short_row(spec, column);
        first = false;
    }
    return out;
}

std::string render_usage_error(std::string_view program, std::string_view message) {
    return concat("error: ", message, "\n\n", usage_line(program), "\n\nFor more information, try '--help'.\n");
}

} // namespace vorx::cli
