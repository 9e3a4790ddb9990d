// The one-pass parser over the argument table.
#include "cli/arg_parser.hpp"

#include <bitset>
#include <optional>
#include <vector>

#include "cli/concat.hpp"
#include "cli/help.hpp"
#include "cli/similarity.hpp"
#include "common/debug_quote.hpp"

namespace vorx::cli {
namespace {

using Id = ArgSpec::Id;

std::string quoted(std::string_view text) { return concat("'", text, "'"); }

// Reads an unsigned 64-bit decimal: an optional "+", then digits, checked one by one (so a bad
// digit before the overflow point is reported as such). On failure, the reason users see.
std::optional<std::string_view> u64_parse_failure(std::string_view text, uint64_t& out) {
    // The three failure texts are the only messages users see from a number that does not parse.
    if (text.empty()) return "cannot parse integer from empty string";
    std::string_view digits = text;
    // A leading "-" is accepted as a sign only to be refused: "-5" and a lone "+" both give
    // "invalid digit found in string", while "+7" parses as 7.
    if (digits[0] == '+' || digits[0] == '-') {
        if (digits.size() == 1 || digits[0] == '-') return "invalid digit found in string";
        digits.remove_prefix(1);
    }
    uint64_t value = 0;
    for (char c : digits) {
        // Example: "18446744073709551616" passes every digit test, but after 1844674407370955161 ×
        // 10 = 18446744073709551610 adding 6 overflows, so it is "number too large".
        if (c < '0' || c > '9') return "invalid digit found in string";
        if (__builtin_mul_overflow(value, uint64_t{10}, &value) ||
            __builtin_add_overflow(value, static_cast<uint64_t>(c - '0'), &value))
            return "number too large to fit in target type";
    }
    // `out` is written only on success; on failure it keeps whatever it held.
    out = value;
    return std::nullopt;
}

// Holds the state of one parse; parse_cli builds a fresh one per call.
class Parser {
public:
    explicit Parser(std::string program) : program_(std::move(program)) {}

    // Each argument goes through next and the first stop ends parsing; after the loop, an option
    // still waiting for its value is an error, and the missing required arguments are listed
    // together, one per line, in table order.
    Result<Cli, ParseStop> run(std::span<const std::string> args) {
        for (const std::string& arg : args) {
            std::optional<ParseStop> stop = next(arg);
            if (stop) return Err(std::move(*stop));
        }
        // Example: "vorta --dict" ends with Dict pending, so the error is "a value is required for
        // '--dict <DICT>' but none was supplied".
        if (pending_) return Err(empty_value(*pending_));
        std::string missing;
        for (const ArgSpec& spec : arg_specs())
            if (spec.required && !seen_[index(spec.id)]) missing += concat("\n  ", spec.display);
        if (!missing.empty()) return Err(usage(concat("the following required arguments were not provided:", missing)));
        return std::move(cli_);
    }

private:
    // Id values are table positions, so they index seen_ and the argument table directly.
    static size_t index(Id id) { return static_cast<size_t>(id); }

    // The order of tests matters: after "--" every argument is positional, even "-x"; anything
    // else beginning with "-" and longer than one byte is an option, even while a value is
    // pending; a lone "-" is a plain word.
    std::optional<ParseStop> next(std::string_view arg) {
        if (trailing_) return positional(arg);
        if (arg == "--") {
            if (pending_) return empty_value(*pending_);
            trailing_ = true;
            return std::nullopt;
        }
        if (arg.starts_with("--")) return long_option(arg.substr(2));
        if (arg.starts_with("-") && arg.size() > 1) return short_options(arg.substr(1));
        // A plain word fills a pending option first, so in "--dict words.txt" the word is the
        // dictionary, not the image.
        if (pending_) {
            const Id id = *pending_;
            pending_.reset();
            return assign(arg_spec(id), arg);
        }
        return positional(arg);
    }

    std::optional<ParseStop> long_option(std::string_view body) {
        // Split at the first "=": "--format=a=b" gives the value "a=b"; with no "=" the name is
        // the whole body.
        const size_t eq = body.find('=');
        const std::string_view name = body.substr(0, eq);
        for (const ArgSpec& spec : arg_specs()) {
            // Skips the positional, whose long name is empty, so "--=x" cannot match it.
            if (spec.long_name.empty() || spec.long_name != name) continue;
            if (pending_) return empty_value(*pending_);
            if (eq == std::string_view::npos) return option(spec, std::nullopt, true);
            return option(spec, body.substr(eq + 1), true);
        }
        // For an unknown name the tip is the closest long name, compared without the "--" prefix.
        std::vector<std::string_view> longs;
        for (const ArgSpec& spec : arg_specs())
            if (!spec.long_name.empty()) longs.push_back(spec.long_name);
        const std::string shown = concat("--", utf8_lossy(name));
        std::string message = concat("unexpected argument ", quoted(shown), " found");
        if (auto tip = most_similar(shown.substr(2), longs))
            message += concat("\n\n  tip: a similar argument exists: ", quoted(concat("--", *tip)));
        return usage(message);
    }

    // A cluster of short options: switches first, and a value-taking one takes the rest.
    std::optional<ParseStop> short_options(std::string_view cluster) {
        for (size_t pos = 0; pos < cluster.size();) {
            size_t length = 0;
            const long cp = decode_utf8(cluster, pos, length);
            const ArgSpec* found = nullptr;
            for (const ArgSpec& spec : arg_specs())
                if (cp > 0 && cp < 0x80 && spec.short_name == static_cast<char>(cp)) found = &spec;
            if (!found) {
                // After a negative code point the rest of the cluster is shown whole in the
                // message.
                const std::string_view unit = cp < 0 ? cluster.substr(pos) : cluster.substr(pos, length);
                return usage(concat("unexpected argument ", quoted(concat("-", utf8_lossy(unit))), " found"));
            }
            // Tested after the lookup, so an unknown letter is reported as unexpected even while a
            // value is pending.
            if (pending_) return empty_value(*pending_);
            pos += length;
            if (found->value == ArgValue::Switch || found->value == ArgValue::Help) {
                if (auto stop = option(*found, std::nullopt, false)) return stop;
                continue;
            }
            std::string_view rest = cluster.substr(pos);
            // Example: "-f=json" and "-fjson" both give "json"; a bare "-f" leaves the value to
            // the next argument.
            if (rest.starts_with('=')) return option(*found, rest.substr(1), false);
            return option(*found, rest.empty() ? std::nullopt : std::optional(rest), false);
        }
        return std::nullopt;
    }

    // An option met on the command line, with its joined value if any; `as_long` when it was
    // given by its long name (--help asks for the long help, -h for the short one).
    std::optional<ParseStop> option(const ArgSpec& spec, std::optional<std::string_view> value, bool as_long) {
        if (spec.value == ArgValue::Help || spec.value == ArgValue::Switch) {
            // A value joined to a switch or to help ("--serve=yes") is refused.
            if (value)
                return usage(concat("unexpected value ", quoted(utf8_lossy(*value)), " for ", quoted(spec.display),
                                    " found; no more were expected"));
            if (spec.value == ArgValue::Help)
                return ParseStop{ParseStop::Kind::Help, render_help(program_, as_long)};
            // Switches go through assign too, so giving one twice is refused.
            return assign(spec, "");
        }
        if (!value) {
            // At most one option is pending: every caller has checked pending_ is empty before
            // reaching here.
            pending_ = spec.id;
            return std::nullopt;
        }
        return assign(spec, *value);
    }

    std::optional<ParseStop> positional(std::string_view arg) {
        const ArgSpec& image = arg_spec(Id::Image);
        // Only one positional exists, so a second plain word is unexpected, even after "--".
        if (seen_[index(Id::Image)]) return usage(concat("unexpected argument ", quoted(utf8_lossy(arg)), " found"));
        return assign(image, arg);
    }

    std::optional<ParseStop> assign(const ArgSpec& spec, std::string_view value) {
        // Every argument may be given at most once; the repeat, not the first use, is reported.
        if (seen_[index(spec.id)])
            return usage(concat("the argument ", quoted(spec.display), " cannot be used multiple times"));
        seen_[index(spec.id)] = true;
        switch (spec.value) {
        case ArgValue::Help: return std::nullopt;
        case ArgValue::Switch: set_switch(spec.id); return std::nullopt;
        case ArgValue::Path:
            // An empty path, as in "--dict=", is reported as a missing value, which keeps Cli
            // paths non-empty.
            if (value.empty()) return empty_value(spec.id);
            set_path(spec.id, std::string(value));
            return std::nullopt;
        case ArgValue::Format: return assign_format(spec, value);
        case ArgValue::U64: return assign_u64(spec, value);
        }
        return std::nullopt;
    }

    std::optional<ParseStop> assign_format(const ArgSpec& spec, std::string_view value) {
        if (value.empty()) return empty_value(spec.id);
        // Names are matched exactly and only on valid UTF-8; otherwise the lossy form is what the
        // message and the tip are built from.
        if (is_valid_utf8(value)) {
            if (auto format = parse_output_format(value)) {
                cli_.format = *format;
                return std::nullopt;
            }
        }
        const std::string shown = utf8_lossy(value);
        std::string message =
            concat("invalid value ", quoted(shown), " for ", quoted(spec.display), "\n  ", possible_values_line());
        std::vector<std::string_view> names;
        for (const PossibleValue& possible : output_format_values()) names.push_back(possible.name);
        if (auto tip = most_similar(shown, names))
            message += concat("\n\n  tip: a similar value exists: ", quoted(*tip));
        return usage(message);
    }

    std::optional<ParseStop> assign_u64(const ArgSpec& spec, std::string_view value) {
        // Tested before the digits, so a bad byte gives its own message rather than an
        // invalid-digit one.
        if (!is_valid_utf8(value)) return usage("invalid UTF-8 was detected");
        uint64_t number = 0;
        if (auto reason = u64_parse_failure(value, number))
            return usage(concat("invalid value ", quoted(value), " for ", quoted(spec.display), ": ", *reason));
        // Idle is the only U64 argument in the table, so the value goes straight to cli_.idle.
        cli_.idle = number;
        return std::nullopt;
    }

    // Ids not named here leave cli_ unchanged.
    void set_switch(Id id) {
        if (id == Id::EnableOrient) cli_.enable_orient = true;
        if (id == Id::EnableUnwarp) cli_.enable_unwarp = true;
        if (id == Id::Serve) cli_.serve = true;
    }

    void set_path(Id id, std::string value) {
        switch (id) {
        case Id::DetModel: cli_.det_model = std::move(value); break;
        case Id::RecModel: cli_.rec_model = std::move(value); break;
        case Id::Dict: cli_.dict = std::move(value); break;
        case Id::Image: cli_.image = std::move(value); break;
        case Id::OrientModel: cli_.orient_model = std::move(value); break;
        case Id::UnwarpModel: cli_.unwarp_model = std::move(value); break;
        case Id::Socket: cli_.socket = std::move(value); break;
        default: break;
        }
    }

    // Reached for an option left without a value at the end, before another option or "--", and
    // for an empty value.
    ParseStop empty_value(Id id) {
        const ArgSpec& spec = arg_spec(id);
        std::string message = concat("a value is required for ", quoted(spec.display), " but none was supplied");
        if (spec.value == ArgValue::Format) message += concat("\n  ", possible_values_line());
        return usage(message);
    }

    ParseStop usage(const std::string& message) const {
        return ParseStop{ParseStop::Kind::Usage, render_usage_error(program_, message)};
    }

    std::string program_;
    Cli cli_;
    // One bit per table entry, indexed by Id; the size matches the 13 arguments.
    std::bitset<13> seen_;
    // The value-taking option whose value is expected from the next plain argument.
    std::optional<Id> pending_;
    // Set by "--"; from then on every argument is positional.
    bool trailing_ = false;
};

} // namespace

Result<Cli, ParseStop> parse_cli(std::span<const std::string> args) {
    // With no arguments at all the command's own name stands in for the program in messages.
    if (args.empty()) return Parser(std::string(kCommandName)).run(args);
    // The first argument only names the program in messages and is never parsed as an option.
    return Parser(program_name(args.front())).run(args.subspan(1));
}

} // namespace vorx::cli
