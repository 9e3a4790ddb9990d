// Elapsed time on the monotonic clock, as 64-bit float seconds (whole seconds plus
// nanoseconds / 1e9), the unit of every time the pass reports.
#pragma once

#include <chrono>
#include <cstdint>

namespace vorx {

class Stopwatch {
public:
    Stopwatch() : start_(std::chrono::steady_clock::now()) {}

    double seconds() const {
        const auto elapsed = std::chrono::steady_clock::now() - start_;
        const int64_t nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
        return static_cast<double>(nanos / 1'000'000'000) + static_cast<double>(nanos % 1'000'000'000) / 1e9;
    }

private:
    std::chrono::steady_clock::time_point start_;
};

} // namespace vorx
