// The command line: argv to Cli, or the exact help and usage-error texts with their statuses.
#include "cli/arg_parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/help.hpp"

namespace vorx::cli {
namespace {

// The three required options with their values; argv_of puts them before each case's own
// arguments, so accepted cases differ only in what they add.
const std::vector<std::string> kRequired = {"--det-model", "d.mnn", "--rec-model", "r.mnn", "--dict", "k.txt"};

// Builds argv as the program path, then kRequired unless with_required is false, then extra; the
// path's file name part, vorx, is the program name that usage_error expects in its usage line.
std::vector<std::string> argv_of(std::vector<std::string> extra, bool with_required = true) {
    std::vector<std::string> args = {"/usr/local/bin/vorx"};
    if (with_required) args.insert(args.end(), kRequired.begin(), kRequired.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// The Cli that kRequired alone parses to; each accepted case applies its own edits to a fresh copy
// of it.
Cli base_cli() {
    Cli cli;
    cli.det_model = "d.mnn";
    cli.rec_model = "r.mnn";
    cli.dict = "k.txt";
    return cli;
}

// The whole error text of a usage error: the message, a blank line, the usage line, a blank line
// and the pointer to --help, so the tests compare the complete text, not a part of it.
std::string usage_error(const std::string& message) {
    return "error: " + message +
           "\n\nUsage: vorx [OPTIONS] --det-model <DET_MODEL> --rec-model <REC_MODEL> --dict <DICT> [IMAGE]"
           "\n\nFor more information, try '--help'.\n";
}

TEST(ArgParser, AcceptedCommandLines) {
    struct Case {
        std::vector<std::string> extra;
        void (*expect)(Cli&);
    };
    // Each case pairs extra arguments with the fields they set; whole-struct equality means a
    // field set that the case does not name fails too. The cases cover a value joined by "=",
    // attached to a short flag as in -fmarkdown or given as -f=text, a leading plus on --idle, the
    // largest 64-bit --idle, and options around the image in any order.
    const Case cases[] = {
        {{}, [](Cli&) {}},
        {{"page.png"}, [](Cli& c) { c.image = "page.png"; }},
        {{"--serve"}, [](Cli& c) { c.serve = true; }},
        {{"-f", "text-ordered"}, [](Cli& c) { c.format = OutputFormat::TextOrdered; }},
        {{"--format=text-ordered"}, [](Cli& c) { c.format = OutputFormat::TextOrdered; }},
        {{"--format", "tsv"}, [](Cli& c) { c.format = OutputFormat::Tsv; }},
        {{"-fmarkdown"}, [](Cli& c) { c.format = OutputFormat::Markdown; }},
        {{"-f=text"}, [](Cli& c) { c.format = OutputFormat::Text; }},
        {{"--idle", "600"}, [](Cli& c) { c.idle = 600; }},
        {{"--idle=+5"}, [](Cli& c) { c.idle = 5; }},
        {{"--idle", "18446744073709551615"}, [](Cli& c) { c.idle = UINT64_MAX; }},
        {{"--socket", "/tmp/s", "--serve", "x.png"},
         [](Cli& c) { c.socket = "/tmp/s"; c.serve = true; c.image = "x.png"; }},
        {{"--enable-orient", "--orient-model", "o.mnn", "--enable-unwarp", "--unwarp-model=u.mnn"},
         [](Cli& c) { c.enable_orient = true; c.orient_model = "o.mnn"; c.enable_unwarp = true; c.unwarp_model = "u.mnn"; }},
        // Everything after "--" is the image, even when it looks like an option.
        {{"--", "-f.png"}, [](Cli& c) { c.image = "-f.png"; }},
        {{"--", "--"}, [](Cli& c) { c.image = "--"; }},
        // A lone dash is a value, and paths need not be UTF-8.
        {{"-"}, [](Cli& c) { c.image = "-"; }},
        {{"\xff\xfe.png"}, [](Cli& c) { c.image = "\xff\xfe.png"; }},
    };
    for (const Case& test : cases) {
        Result<Cli, ParseStop> parsed = parse_cli(argv_of(test.extra));
        // gtest builds the message only when the assertion fails, so parsed.error() is read only
        // on a failed parse, where its text explains the rejection.
        ASSERT_TRUE(parsed) << test.extra.size() << ": " << parsed.error().text;
        Cli expected = base_cli();
        test.expect(expected);
        // The first extra argument labels a failing case; the empty case gets no label.
        EXPECT_EQ(*parsed, expected) << (test.extra.empty() ? "" : test.extra[0]);
    }
}

// Options and their values may come after the positional image, and a value joined with "=" is
// taken even when it begins with a dash, unlike a separate value such as "--idle -5".
TEST(ArgParser, OptionsMayFollowTheImage) {
    Result<Cli, ParseStop> parsed = parse_cli(std::vector<std::string>{
        "vorx", "page.png", "--dict", "k.txt", "-f", "tsv", "--rec-model", "r.mnn", "--det-model=-x"});
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->image, "page.png");
    EXPECT_EQ(parsed->format, OutputFormat::Tsv);
    EXPECT_EQ(parsed->det_model, "-x");  // a joined value may start with a dash
}

TEST(ArgParser, UsageErrors) {
    // Appended in the cases with a bad or missing --format value: all five values in their listed
    // order.
    const std::string possible = "\n  [possible values: json, text, tsv, markdown, text-ordered]";
    struct Case {
        std::vector<std::string> args;
        bool with_required;
        std::string message;
    };
    // Each message is wrapped by usage_error before comparing. Missing required options are listed
    // in the order det, rec, dict, leaving out those given. A similar-value tip appears for near
    // misses like jsn and csv but not for JSON, so letter case counts. An empty value, a
    // value-taking option at the end, or one followed by another option or by "--" reads as a
    // missing value. In each case the option is named in its long form, even when -f was typed.
    const Case cases[] = {
        {{}, false,
         "the following required arguments were not provided:\n  --det-model <DET_MODEL>\n"
         "  --rec-model <REC_MODEL>\n  --dict <DICT>"},
        {{"--dict", "k.txt"}, false,
         "the following required arguments were not provided:\n  --det-model <DET_MODEL>\n  --rec-model <REC_MODEL>"},
        {{"-f", "jsn"}, true, "invalid value 'jsn' for '--format <FORMAT>'" + possible + "\n\n  tip: a similar value exists: 'json'"},
        {{"-f", "csv"}, true, "invalid value 'csv' for '--format <FORMAT>'" + possible + "\n\n  tip: a similar value exists: 'tsv'"},
        {{"-f", "JSON"}, true, "invalid value 'JSON' for '--format <FORMAT>'" + possible},
        {{"--format=xyz"}, true, "invalid value 'xyz' for '--format <FORMAT>'" + possible},
        {{"-f", "\xffjson"}, true,
         "invalid value '\xEF\xBF\xBDjson' for '--format <FORMAT>'" + possible + "\n\n  tip: a similar value exists: 'json'"},
        {{"-f", ""}, true, "a value is required for '--format <FORMAT>' but none was supplied" + possible},
        {{"-f"}, true, "a value is required for '--format <FORMAT>' but none was supplied" + possible},
        {{"-f="}, true, "a value is required for '--format <FORMAT>' but none was supplied" + possible},
        {{"-f", "json", "-f", "text"}, true, "the argument '--format <FORMAT>' cannot be used multiple times"},
        {{"--serve", "--serve"}, true, "the argument '--serve' cannot be used multiple times"},
        {{"--serve=yes"}, true, "unexpected value 'yes' for '--serve' found; no more were expected"},
        {{"--formt", "json"}, true, "unexpected argument '--formt' found\n\n  tip: a similar argument exists: '--format'"},
        {{"--sockt=/tmp/s"}, true, "unexpected argument '--sockt' found\n\n  tip: a similar argument exists: '--socket'"},
        {{"--verbose"}, true, "unexpected argument '--verbose' found"},
        {{"-x"}, true, "unexpected argument '-x' found"},
        {{"a.png", "b.png"}, true, "unexpected argument 'b.png' found"},
        {{"--idle", "1.5"}, true, "invalid value '1.5' for '--idle <IDLE>': invalid digit found in string"},
        {{"--idle", ""}, true, "invalid value '' for '--idle <IDLE>': cannot parse integer from empty string"},
        {{"--idle=-5"}, true, "invalid value '-5' for '--idle <IDLE>': invalid digit found in string"},
        {{"--idle", "+"}, true, "invalid value '+' for '--idle <IDLE>': invalid digit found in string"},
        {{"--idle", "18446744073709551616"}, true,
         "invalid value '18446744073709551616' for '--idle <IDLE>': number too large to fit in target type"},
        // -5 looks like a short option, so it is not taken as the value.
        {{"--idle", "-5"}, true, "unexpected argument '-5' found"},
        {{"--socket"}, true, "a value is required for '--socket <SOCKET>' but none was supplied"},
        {{"--socket", "--serve"}, true, "a value is required for '--socket <SOCKET>' but none was supplied"},
        {{"--socket", "--", "x"}, true, "a value is required for '--socket <SOCKET>' but none was supplied"},
        {{"--det-model", ""}, false, "a value is required for '--det-model <DET_MODEL>' but none was supplied"},
        {{""}, true, "a value is required for '[IMAGE]' but none was supplied"},
    };
    for (const Case& test : cases) {
        Result<Cli, ParseStop> parsed = parse_cli(argv_of(test.args, test.with_required));
        // The expected message is printed on an unexpected success, to identify the case.
        ASSERT_FALSE(parsed) << test.message;
        EXPECT_EQ(parsed.error().kind, ParseStop::Kind::Usage);
        // status() of a usage stop is 2, against 0 for a help stop below.
        EXPECT_EQ(parsed.error().status(), 2);
        EXPECT_EQ(parsed.error().text, usage_error(test.message));
    }
}

// -h and --help stop parsing with a Help stop of status 0 whose text is the short or long help
// respectively. What follows them is not checked: a bad format value, an unknown option or a
// repeated --serve after the help flag is ignored, and even -hx counts as help.
TEST(ArgParser, HelpComesBeforeLaterErrors) {
    struct Case {
        std::vector<std::string> args;
        bool long_form;
    };
    const Case cases[] = {
        {{"vorx", "-h"}, false},
        {{"vorx", "--help"}, true},
        {{"vorx", "-f", "json", "-hx"}, false},
        {{"vorx", "--help", "--bogus", "-f", "xyz"}, true},
        {{"vorx", "--serve", "-h", "--serve"}, false},
    };
    for (const Case& test : cases) {
        Result<Cli, ParseStop> parsed = parse_cli(test.args);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().kind, ParseStop::Kind::Help);
        EXPECT_EQ(parsed.error().status(), 0);
        EXPECT_EQ(parsed.error().text, render_help("vorx", test.long_form));
    }
    // An error met first wins.
    Result<Cli, ParseStop> parsed = parse_cli(std::vector<std::string>{"vorx", "-f", "xyz", "--help"});
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().kind, ParseStop::Kind::Usage);
}

// program_name takes the last path component, skipping a trailing slash or "."; when no name is
// left, as for "/", "bin/.." or an empty path, it falls back to vorta.
TEST(ArgParser, ProgramNameIsTheFileNamePartOfTheProcessPath) {
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {{"vorx", "vorx"}, {"/opt/bin/vorx", "vorx"}, {"./build/vorx/", "vorx"},
                          {"bin/vorx/.", "vorx"}, {"/", "vorta"}, {"bin/..", "vorta"}, {"", "vorta"}};
    for (const Case& test : cases) EXPECT_EQ(program_name(test.path), test.name) << test.path;

    // parse_cli uses the same name in its usage line, here ocr-tool taken from the full path.
    Result<Cli, ParseStop> parsed = parse_cli(std::vector<std::string>{"/a/b/ocr-tool", "-x"});
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.error().text.find("\nUsage: ocr-tool [OPTIONS] --det-model"), std::string::npos);
}

// The exact short help. In the --serve line each four-backslash n in the source is two backslashes
// and an n in the help text. Options without a short flag are indented to line up with "-f,".
TEST(Help, ShortForm) {
    const std::string expected =
        "Vorta! - A pure C++ OCR tool running PP-OCR models\n"
        "\n"
        "Usage: vorx [OPTIONS] --det-model <DET_MODEL> --rec-model <REC_MODEL> --dict <DICT> [IMAGE]\n"
        "\n"
        "Arguments:\n"
        "  [IMAGE]  Input image path (one-shot mode)\n"
        "\n"
        "Options:\n"
        "      --det-model <DET_MODEL>        Path to detection model (ONNX)\n"
        "      --rec-model <REC_MODEL>        Path to recognition model (ONNX)\n"
        "      --dict <DICT>                  Path to dictionary file\n"
        "  -f, --format <FORMAT>              Output format [default: json] [possible values: json, text, tsv, "
        "markdown, text-ordered]\n"
        "      --enable-orient                Enable document orientation classification\n"
        "      --orient-model <ORIENT_MODEL>  Path to orientation classification model (lcnet.mnn)\n"
        "      --enable-unwarp                Enable text unwarping\n"
        "      --unwarp-model <UNWARP_MODEL>  Path to text unwarping model (uvdoc.mnn)\n"
        "      --serve                        Run as a persistent daemon: load model once, serve OCR over a Unix "
        "socket. Each connection sends two lines: \"<format>\\\\n<image_path>\\\\n\"\n"
        "      --socket <SOCKET>              Unix socket path for --serve mode\n"
        "      --idle <IDLE>                  Idle timeout (seconds) for --serve; daemon exits after this long "
        "without requests\n"
        "  -h, --help                         Print help (see more with '--help')\n";
    EXPECT_EQ(render_help("vorx", false), expected);
}

// In the long form each option's name is on its own line with its text indented ten spaces below.
// Blank lines separate the default and the possible values, and each value gets its own
// description padded to line up.
TEST(Help, LongFormListsFormatValuesUnderTheOption) {
    const std::string help = render_help("vorx", true);
    const std::string format_block =
        "  -f, --format <FORMAT>\n"
        "          Output format\n"
        "\n"
        "          [default: json]\n"
        "\n"
        "          Possible values:\n"
        "          - json:         JSON output with full details\n"
        "          - text:         Plain text, one line per detected text\n"
        "          - tsv:          TSV format: text\\tscore\\tx1,y1,x2,y2,x3,y3,x4,y4\n"
        "          - markdown:     Markdown format with metadata and ordering\n"
        "          - text-ordered: Plain text ordered by position\n"
        "\n"
        "      --enable-orient\n"
        "          Enable document orientation classification\n";
    EXPECT_NE(help.find(format_block), std::string::npos) << help;
    EXPECT_TRUE(help.starts_with("Vorta! - A pure C++ OCR tool running PP-OCR models\n\nUsage: vorx [OPTIONS]"));
    EXPECT_NE(help.find("Arguments:\n  [IMAGE]\n          Input image path (one-shot mode)\n\nOptions:\n"),
              std::string::npos);
    // The help line points the other way from the short form: to -h for a summary.
    EXPECT_TRUE(help.ends_with("  -h, --help\n          Print help (see a summary with '-h')\n")) << help;
    // No escape byte means no terminal colouring or styling in the help text.
    EXPECT_EQ(help.find("\x1b"), std::string::npos);
}

// Pins the byte lengths of three help strings and the format default, so a change to any of them
// fails here as well as in the full help comparisons.
TEST(Help, FixedTextLengths) {
    EXPECT_EQ(kAbout.size(), 50u);
    EXPECT_EQ(arg_spec(ArgSpec::Id::Serve).help.size(), 136u);
    EXPECT_EQ(to_possible_value(OutputFormat::Tsv).help.size(), 48u);
    EXPECT_EQ(format_default_value(), "json");
}

} // namespace
} // namespace vorx::cli
