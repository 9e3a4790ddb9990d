// The settings of a model's MNN session, read from the VORX_* environment variables each time a
// session is created. Values are compared byte for byte, case-sensitive and untrimmed; an unset
// or unrecognised value takes the default.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace vorx {

struct SessionSettings {
    int32_t forward_type = 4;  // VORX_BACKEND: cpu 0, metal 1, opencl 3, vulkan 7, else 4 (automatic)
    int32_t num_threads = 4;   // VORX_NUM_THREADS: a decimal 32-bit integer, passed on unchanged
    int32_t precision = 1;     // VORX_PRECISION: normal 0, low 2, lowbf16 3, else 1 (high)
    int32_t power = 1;         // VORX_POWER: normal 0, low 2, else 1 (high)
    bool operator==(const SessionSettings&) const = default;
};

// A variable's value, or nullopt when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string_view>(const char* name)>;

int32_t forward_type_from(std::optional<std::string_view> value);
// The value when it is an optional '+' or '-' and one or more ASCII digits, nothing else, within
// the 32-bit signed range; otherwise 4.
int32_t thread_count_from(std::optional<std::string_view> value);
int32_t precision_from(std::optional<std::string_view> value);
int32_t power_from(std::optional<std::string_view> value);

// Reads VORX_BACKEND, VORX_NUM_THREADS, VORX_PRECISION and VORX_POWER, in this order.
SessionSettings session_settings(const EnvironmentLookup& lookup);
// The same over the process environment.
SessionSettings session_settings_from_environment();

} // namespace vorx
