// The vector instruction sets the runtime's own kernels (Winograd, depthwise) are written for,
// and the one this CPU runs.
#pragma once

#include <cstdint>
#include <vector>

namespace vorx::rt::kernels {

enum class SimdIsa : uint8_t { None, Avx2, Avx512 };

// The widest instruction set this CPU runs (AVX-512F, or AVX2 with FMA), or None.
SimdIsa best_simd_isa();

// Every set this CPU runs, widest first (for tests that check each kernel variant).
std::vector<SimdIsa> runnable_simd_isas();

} // namespace vorx::rt::kernels
