// The vorx executable end to end with the real models: usage errors and help, the one-shot
// run in every format, its messages and error endings.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/help.hpp"
#include "engine_output.hpp"
#include "vorx_process.hpp"

namespace vorx::cli {
namespace {

using namespace testing;

// kPage is a page with text; kBlank is an image on which no text is found, as the no-text test
// expects empty results for it.
const std::string kPage = kData + "/../../samples/page.png";
const std::string kBlank = kData + "/cli/blank.png";

// Only newline-terminated lines are kept: a final piece without a newline is dropped, unlike
// engine_output's split_lines, which keeps it.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Runs a python3 snippet on a file and returns its standard output and status.
std::pair<int, std::string> python_on(const std::string& code, const std::string& path) {
    // The code and the path are each wrapped in single quotes for the shell, so neither may
    // contain a single quote; the snippets below use double quotes only.
    const std::string command = "python3 -c '" + code + "' '" + path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    // pclose returns the wait status of the shell, so 0 means python3 exited with status 0.
    return {::pclose(pipe), out};
}

// A usage error exits with status 2, writes nothing on standard output and lists the three
// required options in this order.
TEST(VorxCommand, NoArgumentsNamesTheThreeMissingOptions) {
    const RunResult run = run_vorx({});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "error: the following required arguments were not provided:\n  --det-model <DET_MODEL>\n"
              "  --rec-model <REC_MODEL>\n  --dict <DICT>\n\n"
              "Usage: vorx [OPTIONS] --det-model <DET_MODEL> --rec-model <REC_MODEL> --dict <DICT> [IMAGE]\n\n"
              "For more information, try '--help'.\n");
}

TEST(VorxCommand, HelpOnStandardOutput) {
    // Each help flag is followed by an unknown one, yet help prints with status 0, so help is
    // handled before the unknown argument is reported; -h renders the short help and --help the
    // long one.
    for (const auto& [flag, long_form] : {std::pair{"-h", false}, std::pair{"--help", true}}) {
        // Help met before an error wins; nothing is required for it.
        const RunResult help = run_vorx({flag, "--bogus"});
        EXPECT_EQ(help.status, 0) << flag;
        EXPECT_EQ(help.out, render_help("vorx", long_form)) << flag;
        EXPECT_EQ(help.err, "");
    }
}

TEST(VorxCommand, FormatValueErrors) {
    // A mistyped value gets a tip naming a similar allowed value; comparison is case-sensitive, so
    // "JSON" scores 0 against "json" and gets no tip at all.
    const RunResult mistyped = run_vorx(with_models({"-f", "jsn", kPage}));
    EXPECT_EQ(mistyped.status, 2);
    EXPECT_TRUE(mistyped.err.starts_with(
        "error: invalid value 'jsn' for '--format <FORMAT>'\n"
        "  [possible values: json, text, tsv, markdown, text-ordered]\n\n"
        "  tip: a similar value exists: 'json'\n\nUsage: vorx "))
        << mistyped.err;

    const RunResult capitals = run_vorx(with_models({"-f", "JSON", kPage}));
    EXPECT_EQ(capitals.status, 2);
    EXPECT_EQ(capitals.err.find("tip:"), std::string::npos);
    EXPECT_NE(capitals.err.find("invalid value 'JSON'"), std::string::npos);
}

TEST(VorxCommand, NegativeIdleIsAUsageError) {
    // "-5" after --idle is reported as an unexpected argument, not as a negative number.
    const RunResult run = run_vorx(with_models({"--serve", "--socket", "/tmp/x.sock", "--idle", "-5"}));
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.starts_with("error: unexpected argument '-5' found\n")) << run.err;
}

TEST(VorxCommand, ErrorsBeforeAnyModelIsLoaded) {
    // The model paths do not exist: these errors come before loading.
    const std::vector<std::string> absent = {"--det-model", "/absent/d", "--rec-model", "/absent/r", "--dict", "/absent/k"};
    RunResult run = run_vorx(absent);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error: \"missing <image> argument (or use --serve)\"\n");

    std::vector<std::string> serve = absent;
    serve.push_back("--serve");
    run = run_vorx(serve);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error: \"serve mode requires --socket <path>\"\n");
}

// A model path that is a FIFO or a directory fails as an interpreter creation error, while the
// dictionary tells "not a regular file" apart from a read error on a directory.
TEST(VorxCommand, ModelOrDictionaryThatIsNotARegularFile) {
    // A FIFO without a writer must end the run at once, not hold it waiting for one.
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string model_error = "Error: Mnn(InterpreterCreation(\"Failed to create interpreter\"))\n";
    const struct {
        const char* option;
        std::string path;
        std::string err;
    } cases[] = {
        {"--det-model", fifo, model_error},
        {"--rec-model", fifo, model_error},
        {"--det-model", dir.path(), model_error},
        {"--dict", fifo, "Error: Preprocess(\"failed to open rec_keys_path: not a regular file\")\n"},
        {"--dict", dir.path(), "Error: Preprocess(\"failed to read rec_keys_path: Is a directory (os error 21)\")\n"},
    };
    for (const auto& test : cases) {
        std::vector<std::string> args = model_args();
        *(std::find(args.begin(), args.end(), test.option) + 1) = test.path;
        args.push_back(kBlank);
        const RunResult run = run_vorx(args);
        EXPECT_EQ(run.status, 1) << test.option << " " << test.path;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, test.err) << test.option << " " << test.path;
    }
}

TEST(VorxCommand, MissingImageFile) {
    // "Processing image..." is written before the image is loaded, so it comes ahead of the error
    // on standard error, and standard output stays empty.
    const RunResult run = run_vorx(with_models({"/no/such/page.png"}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Processing image...\nError: ImageError(\"No such file or directory (os error 2)\")\n");
}

TEST(VorxCommand, UndecodableImageFile) {
    const RunResult run = run_vorx(with_models({kData + "/cli/corrupt.png"}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("Processing image...\nError: ImageError(\"Format error decoding Png: ")) << run.err;
}

TEST(VorxCommand, NoTextGivesEmptyOutputsAndStillCompletes) {
    const struct {
        const char* format;
        const char* out;
    } cases[] = {{"json", "[]\n"}, {"text", ""}, {"text-ordered", ""}, {"tsv", ""}, {"markdown", "```\n```\n"}};
    for (const auto& test : cases) {
        const RunResult run = run_vorx(with_models({"-f", test.format, kBlank}));
        EXPECT_EQ(run.status, 0) << test.format;
        EXPECT_EQ(results_of(run.out), test.out) << test.format;
        EXPECT_EQ(run.err, "Processing image...\n\xE2\x9C\x93 OCR completed\n") << test.format;
    }
}

TEST(VorxCommand, OptionalStageOptionsOnlyWarn) {
    // An optional stage option, even with a model path that does not exist, only adds a warning;
    // the run still completes with status 0.
    const RunResult run = run_vorx(with_models({"--orient-model", "/absent/lcnet.mnn", "--enable-unwarp", kBlank}));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(results_of(run.out), "[]\n");
    EXPECT_EQ(run.err,
              "Warning: CLI optional stages are not configured by this canonical API command.\n"
              "Processing image...\n\xE2\x9C\x93 OCR completed\n");
}

// The page's formats are checked against each other, at most two runs a test.
TEST(VorxCommand, PageAsJsonAndMarkdown) {
    TempDir dir;
    const RunResult json = run_vorx(with_models({kPage}));
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.err, "Processing image...\n\xE2\x9C\x93 OCR completed\n");
    const std::string rows = results_of(json.out);
    const std::string json_path = dir.file("page.json");
    // The JSON results are written out and parsed by python3, so a real JSON parser checks them;
    // the last object must close with two-space indentation just before the array ends.
    std::ofstream(json_path, std::ios::binary) << rows;
    EXPECT_EQ(python_on("import json,sys; json.load(open(sys.argv[1]))", json_path).first, 0) << json.out;
    EXPECT_TRUE(rows.ends_with("\n  }\n]\n")) << json.out;

    // Markdown fences the texts of the JSON rows, one per line.
    const RunResult markdown = run_vorx(with_models({"--format=markdown", kPage}));
    ASSERT_EQ(markdown.status, 0);
    // python3 prints each row's text on its own line, and the markdown output must be exactly
    // those lines between the fences.
    const auto texts = python_on("import json,sys; [print(r[\"text\"]) for r in json.load(open(sys.argv[1]))]", json_path);
    EXPECT_EQ(results_of(markdown.out), "```\n" + texts.second + "```\n");
}

TEST(VorxCommand, PageAsTextAndTextOrdered) {
    const RunResult text = run_vorx(with_models({"-f", "text", kPage}));
    ASSERT_EQ(text.status, 0);
    EXPECT_NE(results_of(text.out), "");
    // -ftext-ordered is the attached short-option form; its output must equal the text format's
    // for this page.
    EXPECT_EQ(run_vorx(with_models({"-ftext-ordered", kPage})).out, text.out);
}

TEST(VorxCommand, PageAsTsv) {
    const RunResult tsv = run_vorx(with_models({"-f=tsv", kPage}));
    ASSERT_EQ(tsv.status, 0);
    const std::vector<std::string> lines = lines_of(results_of(tsv.out));
    ASSERT_FALSE(lines.empty());
    // Each line: the text, a tab, a score with three decimals, a tab, eight coordinates with one.
    for (const std::string& line : lines) {
        const size_t score = line.find('\t');
        const size_t coordinates = line.find('\t', score + 1);
        ASSERT_NE(coordinates, std::string::npos) << line;
        // The first '.' after the first tab must be four bytes before the second tab: a score such
        // as 0.952 has three digits after the point.
        EXPECT_EQ(line.find('.', score), coordinates - 4) << line;
        size_t commas = 0, points = 0;
        for (char c : line.substr(coordinates)) {
            commas += c == ',';
            points += c == '.';
        }
        // Eight coordinates give seven commas and eight points, and the next-to-last byte being
        // '.' means the last coordinate has one decimal, as in 12.5.
        EXPECT_EQ(commas, 7u) << line;
        EXPECT_EQ(points, 8u) << line;
        EXPECT_EQ(line[line.size() - 2], '.') << line;
    }
}

TEST(VorxCommand, FailedWriteToStandardOutputIsAnError) {
    // Writes to /dev/full fail with ENOSPC: OCR completes first, then the failed write to standard
    // output ends the run with status 1 and a StorageFull error.
    const RunResult run = run_vorx_with_stdout(with_models({kBlank}), StdoutTarget{"/dev/full"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.ends_with(
        "\xE2\x9C\x93 OCR completed\nError: Os { code: 28, kind: StorageFull, message: \"No space left on device\" }\n"))
        << run.err;

    const RunResult help = run_vorx_with_stdout({"--help"}, StdoutTarget{"/dev/full"});
    EXPECT_EQ(help.status, 1);

    // A reader that has gone: the write fails, the process is not killed by SIGPIPE.
    int pipe_fds[2];
    // The read end is closed before the run, so the first write of the help text gets EPIPE and
    // ends as an error with status 1.
    ASSERT_EQ(::pipe(pipe_fds), 0);
    ::close(pipe_fds[0]);
    const RunResult piped = run_vorx_with_stdout({"--help"}, StdoutTarget{"", pipe_fds[1]});
    ::close(pipe_fds[1]);
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.err, "Error: Os { code: 32, kind: BrokenPipe, message: \"Broken pipe\" }\n");
}

TEST(VorxCommand, ClosedStandardOutputIsReopenedOnDevNull) {
    // Even with standard output closed, help still exits 0 with nothing on standard error, so the
    // write goes to an open descriptor rather than failing.
    const RunResult run = run_vorx_with_stdout({"--help"}, StdoutTarget{"", -1, true});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

} // namespace
} // namespace vorx::cli
