// Flush-to-zero and denormals-are-zero on the OpenMP team: subnormal arithmetic is very slow on
// x86 and only ever arises far below the precision the networks need.
#include "threads.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace vorx::rt::kernels {

void flush_subnormals() {
#if defined(__x86_64__) || defined(__i386__)
    constexpr unsigned kFlushToZero = 0x8000;       // MXCSR.FTZ
    constexpr unsigned kDenormalsAreZero = 0x0040;  // MXCSR.DAZ
    _mm_setcsr(_mm_getcsr() | kFlushToZero | kDenormalsAreZero);
#endif
}

unsigned float_modes() {
#if defined(__x86_64__) || defined(__i386__)
    return _mm_getcsr();
#else
    return 0;
#endif
}

void set_float_modes([[maybe_unused]] unsigned modes) {
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(modes);
#endif
}

void init_thread_team() {
    flush_subnormals();
#pragma omp parallel
    flush_subnormals();
}

} // namespace vorx::rt::kernels
