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

#define VORX_ISA_AVX512
#include "vector_isa.inc"

constexpr int kRows = 12;       // output rows (tiles) per register block
constexpr int kMaxVectors = 2;  // output vectors per register block: 24 accumulators
constexpr int kBlock = 2 * kRows;

#include "winograd_body.inc"

#undef VORX_SIMD_TARGET
#undef VORX_ISA_AVX512

} // namespace wino_avx512

namespace wino_avx2 {

#define VORX_ISA_AVX2
#include "vector_isa.inc"

constexpr int kRows = 4;  // 4 x 3 accumulators of the 16 registers
constexpr int kMaxVectors = 3;
constexpr int kBlock = 4 * kRows;

#include "winograd_body.inc"

#undef VORX_SIMD_TARGET
#undef VORX_ISA_AVX2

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
