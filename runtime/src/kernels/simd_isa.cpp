// The vector instruction sets of this CPU.
#include "simd_isa.hpp"

namespace vorx::rt::kernels {

// __builtin_cpu_init must run before __builtin_cpu_supports; off x86-64 the answer is always None.
SimdIsa best_simd_isa() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("fma")) return SimdIsa::Avx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return SimdIsa::Avx2;
#endif
    return SimdIsa::None;
}

std::vector<SimdIsa> runnable_simd_isas() {
    switch (best_simd_isa()) {
    // A CPU with AVX-512 also runs AVX2, so both are listed; None gives an empty list.
    case SimdIsa::Avx512: return {SimdIsa::Avx512, SimdIsa::Avx2};
    case SimdIsa::Avx2: return {SimdIsa::Avx2};
    case SimdIsa::None: break;
    }
    return {};
}

} // namespace vorx::rt::kernels
