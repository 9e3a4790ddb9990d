// What the end-to-end tests may expect of the engine vorx runs on. The built-in runtime writes
// nothing on standard output and its numbers are this project's own, so its outputs are
// compared byte for byte: an extra line or a changed digit fails. A build against a real MNN
// (VORX_SYSTEM_MNN) gets two allowances: MNN prints its processor-features line on standard
// output when the process creates its first session, ahead of a one-shot run's results, and its
// scores may differ from another run's in the last digits, within the golden vectors' tolerance
// for the recogniser's probabilities. Texts and boxes are compared exactly in both builds.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorx::cli::testing {

#if VORX_SYSTEM_MNN
inline constexpr bool kEngineHasOwnOutput = true;
#else
inline constexpr bool kEngineHasOwnOutput = false;
#endif

// Starts of the lines MNN writes on standard output on its own account.
inline constexpr std::string_view kEngineNoticeStarts[] = {"The device supports: "};

// The largest score difference allowed between two engines' runs of one page: a score is a mean
// of character probabilities, each within 1e-4 of the reference engine's.
inline constexpr double kScoreTolerance = 1e-4;

// A one-shot run's standard output without the engine's notice lines ahead of the results.
inline std::string results_of(const std::string& out) {
    if (!kEngineHasOwnOutput) return out;
    size_t start = 0;
    for (;;) {
        const std::string_view rest = std::string_view(out).substr(start);
        bool notice = false;
        for (std::string_view notice_start : kEngineNoticeStarts) notice = notice || rest.starts_with(notice_start);
        const size_t end = out.find('\n', start);
        if (!notice || end == std::string::npos) return out.substr(start);
        start = end + 1;
    }
}

namespace detail {

inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

// The number of a JSON score line (`    "score": 0.95211995,`), or nothing.
inline std::optional<double> json_score(const std::string& line) {
    constexpr std::string_view key = "\"score\": ";
    const size_t at = line.find(key);
    if (at == std::string::npos || line.find_first_not_of(' ') != at) return std::nullopt;
    const std::string number = line.substr(at + key.size());
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    if (end == number.c_str() || std::string_view(end) != ",") return std::nullopt;
    return value;
}

} // namespace detail

// Whether two runs' JSON results agree: byte for byte on the built-in runtime; with a real MNN,
// every line alike but score lines, whose numbers may differ by kScoreTolerance.
inline ::testing::AssertionResult same_results(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    if (!kEngineHasOwnOutput) return ::testing::AssertionFailure() << "got\n" << actual << "\nwanted\n" << expected;
    const std::vector<std::string> got = detail::split_lines(actual), wanted = detail::split_lines(expected);
    if (got.size() != wanted.size()) {
        return ::testing::AssertionFailure() << got.size() << " lines, wanted " << wanted.size() << ":\n" << actual;
    }
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] == wanted[i]) continue;
        const std::optional<double> a = detail::json_score(got[i]), b = detail::json_score(wanted[i]);
        if (a && b && std::fabs(*a - *b) <= kScoreTolerance) continue;
        return ::testing::AssertionFailure() << "line " << i + 1 << ": " << got[i] << "\nwanted: " << wanted[i];
    }
    return ::testing::AssertionSuccess();
}

} // namespace vorx::cli::testing
