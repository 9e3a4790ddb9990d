// Jaro similarity and the choice of a suggestion.
#include "cli/similarity.hpp"

#include <algorithm>
#include <vector>

#include "common/debug_quote.hpp"

namespace vorx::cli {
namespace {

// Texts are compared by code point, so a multi-byte character is one unit.
std::vector<long> code_points(std::string_view text) {
    std::vector<long> out;
    for (size_t pos = 0; pos < text.size();) {
        size_t length = 0;
        const long cp = decode_utf8(text, pos, length);
        // An invalid sequence becomes a unit no valid code point equals.
        out.push_back(cp < 0 ? -1 - static_cast<long>(static_cast<unsigned char>(text[pos])) : cp);
        pos += length;
    }
    return out;
}

} // namespace

double jaro_similarity(std::string_view a_text, std::string_view b_text) {
    const std::vector<long> a = code_points(a_text);
    const std::vector<long> b = code_points(b_text);
    if (a.empty() && b.empty()) return 1.0;
    if (a.empty() || b.empty()) return 0.0;

    // Units match when equal and at most `window` positions apart.
    const size_t longer = std::max(a.size(), b.size());
    // Window is half the longer length minus one, floored at 0. Lengths 3 give 0, 4 give 1, 6 give
    // 2. The guard keeps lengths 0 and 1 from underflowing.
    const size_t window = longer / 2 > 0 ? longer / 2 - 1 : 0;
    std::vector<bool> a_matched(a.size()), b_matched(b.size());
    size_t matches = 0;
    // Greedy: each unit of `a` takes the first still-unmatched equal unit of `b` within the
    // window.
    for (size_t i = 0; i < a.size(); ++i) {
        const size_t lo = i > window ? i - window : 0;
        const size_t hi = std::min(b.size(), i + window + 1);
        for (size_t j = lo; j < hi; ++j) {
            if (!b_matched[j] && a[i] == b[j]) {
                a_matched[i] = b_matched[j] = true;
                ++matches;
                break;
            }
        }
    }
    if (matches == 0) return 0.0;

    // Half the matched units that stand in a different order in the two texts.
    size_t out_of_order = 0;
    size_t j = 0;
    // Both texts have the same number of matched units, so advancing j to the next matched unit of
    // `b` never passes its end.
    for (size_t i = 0; i < a.size(); ++i) {
        if (!a_matched[i]) continue;
        while (!b_matched[j]) ++j;
        if (a[i] != b[j]) ++out_of_order;
        ++j;
    }
    const size_t transpositions = out_of_order / 2;
    const double m = static_cast<double>(matches);
    // For "martha" and "marhta": window 2, 6 matches, "th"/"ht" out of order gives 1
    // transposition. The result is (1 + 1 + 5/6) / 3 ≈ 0.944.
    return (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size()) +
            static_cast<double>(matches - transpositions) / m) /
           3.0;
}

std::optional<std::string_view> most_similar(std::string_view given,
                                             std::span<const std::string_view> candidates) {
    std::optional<std::string_view> best;
    double best_score = 0.0;
    for (std::string_view candidate : candidates) {
        const double score = jaro_similarity(given, candidate);
        // Only scores above 0.7 qualify. Because of >=, a later candidate with an equal score
        // replaces the earlier one. No qualifying candidate leaves nullopt.
        if (score > 0.7 && (!best || score >= best_score)) {
            best = candidate;
            best_score = score;
        }
    }
    return best;
}

} // namespace vorx::cli
