// The VORX_* environment table of session creation.
#include "engine/session_settings.hpp"

#include <charconv>
#include <cstdlib>

namespace vorx {

// Comparing a std::optional with a string literal is false when it is empty, so an unset variable
// needs no check of its own and reaches the final return like any other text.
int32_t forward_type_from(std::optional<std::string_view> value) {
    if (value == "cpu") return 0;
    if (value == "metal") return 1;
    if (value == "opencl") return 3;
    if (value == "vulkan") return 7;
    return 4;
}

int32_t thread_count_from(std::optional<std::string_view> value) {
    constexpr int32_t fallback = 4;
    if (!value) return fallback;
    std::string_view text = *value;
    // from_chars takes a '-' but not a '+'; after a '+' a digit must follow ("+-3" is not a number).
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // Examples: "+8" becomes "8" and parses to 8, while "+" or "+-3" return the fallback here
        // before from_chars sees them.
        if (text.empty() || text.front() < '0' || text.front() > '9') return fallback;
    }
    int32_t count = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, count);
    // An empty string, trailing text as in "8x", and an out-of-range value such as "3000000000"
    // all give the fallback; "-2" passes and is returned as -2.
    if (error != std::errc{} || stop != end) return fallback;
    return count;
}

int32_t precision_from(std::optional<std::string_view> value) {
    if (value == "normal") return 0;
    if (value == "low") return 2;
    if (value == "lowbf16") return 3;
    return 1;
}

int32_t power_from(std::optional<std::string_view> value) {
    if (value == "normal") return 0;
    if (value == "low") return 2;
    return 1;
}

SessionSettings session_settings(const EnvironmentLookup& lookup) {
    SessionSettings settings;
    settings.forward_type = forward_type_from(lookup("VORX_BACKEND"));
    settings.num_threads = thread_count_from(lookup("VORX_NUM_THREADS"));
    settings.precision = precision_from(lookup("VORX_PRECISION"));
    settings.power = power_from(lookup("VORX_POWER"));
    return settings;
}

SessionSettings session_settings_from_environment() {
    // The view is used only while session_settings runs, since the result keeps nothing but
    // integers.
    return session_settings([](const char* name) -> std::optional<std::string_view> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string_view(value);
    });
}

} // namespace vorx
