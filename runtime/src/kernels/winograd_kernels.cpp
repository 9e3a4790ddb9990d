// The Winograd block kernel for AVX-512 and for AVX2 with FMA: the same body (winograd_body.inc)
// over 16- and 8-float vectors. Every function carries its instruction set as a target attribute,
// so this file builds for the baseline x86-64 and the caller picks a kernel the CPU runs.
#include "winograd_kernels.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "post_ops.hpp"

#if defined(__x86_64__)
#include <immintrin.h>

namespace vorx::rt::kernels {

namespace wino_avx512 {

#define VORX_WINO_TARGET __attribute__((target("avx512f,fma")))

using Vec = __m512;
constexpr int kWidth = 16;
constexpr int kRows = 12;         // output rows (tiles) per register block
constexpr int kMaxVectors = 2;    // output vectors per register block: 24 accumulators
constexpr int kBlock = 2 * kRows;

VORX_WINO_TARGET inline Vec zero() { return _mm512_setzero_ps(); }
VORX_WINO_TARGET inline Vec set1(float v) { return _mm512_set1_ps(v); }
VORX_WINO_TARGET inline Vec load(const float* p) { return _mm512_loadu_ps(p); }
VORX_WINO_TARGET inline Vec load_part(const float* p, int64_t n) {
    return _mm512_maskz_loadu_ps(static_cast<__mmask16>((1u << n) - 1), p);
}
VORX_WINO_TARGET inline void store(float* p, Vec v) { _mm512_storeu_ps(p, v); }
VORX_WINO_TARGET inline void store_part(float* p, Vec v, int64_t n) {
    _mm512_mask_storeu_ps(p, static_cast<__mmask16>((1u << n) - 1), v);
}
VORX_WINO_TARGET inline Vec add(Vec a, Vec b) { return _mm512_add_ps(a, b); }
VORX_WINO_TARGET inline Vec sub(Vec a, Vec b) { return _mm512_sub_ps(a, b); }
VORX_WINO_TARGET inline Vec mul_add(Vec a, Vec b, Vec c) { return _mm512_fmadd_ps(a, b, c); }
// max(0, a), NaN staying NaN as in the scalar ReLU (the masked form spares GCC's false warning
// on the unmasked intrinsic's undefined source).
VORX_WINO_TARGET inline Vec max0(Vec a) { return _mm512_mask_max_ps(a, static_cast<__mmask16>(0xffff), _mm512_setzero_ps(), a); }

#include "winograd_body.inc"

#undef VORX_WINO_TARGET

} // namespace wino_avx512

namespace wino_avx2 {

#define VORX_WINO_TARGET __attribute__((target("avx2,fma")))

using Vec = __m256;
constexpr int kWidth = 8;
constexpr int kRows = 4;          // 4 x 3 accumulators of the 16 registers
constexpr int kMaxVectors = 3;
constexpr int kBlock = 4 * kRows;

VORX_WINO_TARGET inline __m256i lane_mask(int64_t n) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(n)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}
VORX_WINO_TARGET inline Vec zero() { return _mm256_setzero_ps(); }
VORX_WINO_TARGET inline Vec set1(float v) { return _mm256_set1_ps(v); }
VORX_WINO_TARGET inline Vec load(const float* p) { return _mm256_loadu_ps(p); }
VORX_WINO_TARGET inline Vec load_part(const float* p, int64_t n) { return _mm256_maskload_ps(p, lane_mask(n)); }
VORX_WINO_TARGET inline void store(float* p, Vec v) { _mm256_storeu_ps(p, v); }
VORX_WINO_TARGET inline void store_part(float* p, Vec v, int64_t n) { _mm256_maskstore_ps(p, lane_mask(n), v); }
VORX_WINO_TARGET inline Vec add(Vec a, Vec b) { return _mm256_add_ps(a, b); }
VORX_WINO_TARGET inline Vec sub(Vec a, Vec b) { return _mm256_sub_ps(a, b); }
VORX_WINO_TARGET inline Vec mul_add(Vec a, Vec b, Vec c) { return _mm256_fmadd_ps(a, b, c); }
VORX_WINO_TARGET inline Vec max0(Vec a) { return _mm256_max_ps(_mm256_setzero_ps(), a); }  // NaN stays NaN

#include "winograd_body.inc"

#undef VORX_WINO_TARGET

} // namespace wino_avx2

const WinogradKernel& winograd_avx512_kernel() {
    static const WinogradKernel kernel{wino_avx512::kWidth, wino_avx512::kBlock, &wino_avx512::run_block};
    return kernel;
}

const WinogradKernel& winograd_avx2_kernel() {
    static const WinogradKernel kernel{wino_avx2::kWidth, wino_avx2::kBlock, &wino_avx2::run_block};
    return kernel;
}

} // namespace vorx::rt::kernels

#endif
