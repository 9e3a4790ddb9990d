// e^x for loops that must vectorise: std::exp is a library call per element, vector_exp is plain
// arithmetic and selects, which a VORX_SIMD_LOOP loop turns into vector code. The method is
// Cephes' expf (2^n times a degree-7 polynomial of the remainder), within one unit in the last
// place. Results that would be subnormal are 0, as the runtime flushes subnormals anyway; above
// ln(FLT_MAX) the result is +inf; NaN stays NaN. Without contraction into fused multiply-adds,
// scalar and vector code of every instruction set compute the same bits.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

// Compiles a function once for the baseline and once each for AVX2 and AVX-512, the loader
// picking the one the CPU runs: the element-wise loops of the runtime then use the full vector
// width while the project builds for baseline x86-64.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VORX_SIMD_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define VORX_SIMD_CLONES
#endif

// Marks a loop without dependencies between iterations for vectorisation, with optional
// reduction clauses. GCC needs it to turn the comparisons of such loops into selects; clang
// vectorises them by itself and only warns where instrumentation (the sanitizers) stops it.
#define VORX_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define VORX_SIMD_LOOP(...)
#else
#define VORX_SIMD_LOOP(...) VORX_PRAGMA(omp simd __VA_ARGS__)
#endif

namespace vorx::rt::kernels {

inline float vector_exp(float x) {
    constexpr float kLowest = -87.3365479f;  // ln(FLT_MIN)
    constexpr float kHighest = 88.7228394f;  // ln(FLT_MAX)
    // Clamped by comparisons a vectoriser turns into selects (NaN fails both and passes).
    const float low = x < kLowest ? kLowest : x;
    const float xc = low > kHighest ? kHighest : low;
    // n = round(x / ln 2), by the float rounding of an addition of 1.5 * 2^23.
    const float n = (xc * 1.44269504088896341f + 12582912.0f) - 12582912.0f;
    // x - n ln 2 in two steps (ln 2 split into an exact part and a correction).
    const float r = (xc - n * 0.693359375f) - n * -2.12194440e-4f;
    float p = 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    const float y = p * (r * r) + r + 1.0f;
    // 2^n as two powers of two, each within the exponent range (n spans -126..128); a NaN
    // converts as 0, its result being NaN anyway.
    const int32_t k = static_cast<int32_t>(n == n ? n : 0.0f);
    const int32_t half = k >> 1;
    const float scaled =
        y * std::bit_cast<float>((half + 127) << 23) * std::bit_cast<float>((k - half + 127) << 23);
    const float floored = x < kLowest ? 0.0f : scaled;
    return x > kHighest ? std::numeric_limits<float>::infinity() : floored;
}

} // namespace vorx::rt::kernels
