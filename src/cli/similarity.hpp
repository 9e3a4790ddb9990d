// Suggestions for mistyped option names and values: Jaro similarity over code points, and the
// most similar candidate above 0.7.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace vorx::cli {

// The Jaro similarity of two texts, compared by Unicode code point (invalid UTF-8 bytes count
// as one unit each): 1 for two empty texts, 0 when exactly one is empty.
double jaro_similarity(std::string_view a, std::string_view b);

// The candidate most similar to `given` among those whose similarity is above 0.7; of equally
// similar candidates the later one in the list.
std::optional<std::string_view> most_similar(std::string_view given,
                                             std::span<const std::string_view> candidates);

} // namespace vorx::cli
