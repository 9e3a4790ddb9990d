// Number conversions with fixed semantics: float to integer truncates toward zero and
// saturates at the integer type's limits, NaN giving 0 (a plain cast is undefined out of range);
// "round" rounds half away from zero; network sizes are multiples of 32.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

namespace vorx {

// Truncates `v` toward zero into I, saturating; NaN gives 0.
template <std::integral I, std::floating_point F> constexpr I saturating_cast(F v) {
    if (std::isnan(v)) return 0;
    // The bounds as F: the lower bound is exact (a power of two or 0); the upper bound
    // 2^bits (or 2^(bits-1)) is exact too, and every F at or above it saturates.
    constexpr F lo = static_cast<F>(std::numeric_limits<I>::min());
    constexpr F hi_exclusive = static_cast<F>(std::numeric_limits<I>::max() / 2 + 1) * F(2);
    if (v <= lo) return std::numeric_limits<I>::min();
    if (v >= hi_exclusive) return std::numeric_limits<I>::max();
    return static_cast<I>(v);
}

constexpr int32_t to_i32(float v) { return saturating_cast<int32_t>(v); }
constexpr int32_t to_i32(double v) { return saturating_cast<int32_t>(v); }
constexpr uint32_t to_u32(float v) { return saturating_cast<uint32_t>(v); }
constexpr uint64_t to_u64(float v) { return saturating_cast<uint64_t>(v); }
constexpr uint64_t to_u64(double v) { return saturating_cast<uint64_t>(v); }

// Rounds half away from zero (2.5 gives 3, -2.5 gives -3); NaN stays NaN.
inline float round_half_away(float v) { return std::round(v); }
inline double round_half_away(double v) { return std::round(v); }

// 32 x round(to_i32(side) / 32) in 32-bit floats, the division written as a multiplication by
// 0.03125, converted to i32 at the end.
inline int32_t network_size(float side) {
    const float truncated = static_cast<float>(to_i32(side));
    return to_i32(32.0f * round_half_away(truncated * 0.03125f));
}

} // namespace vorx
