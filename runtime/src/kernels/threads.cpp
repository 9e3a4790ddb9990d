// Flush-to-zero and denormals-are-zero on the OpenMP team: subnormal arithmetic is very slow on
// x86 and only ever arises far below the precision the networks need.
#include "threads.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace vorx::rt::kernels {

namespace {

void set_flush_to_zero() {
#if defined(__x86_64__) || defined(__i386__)
    constexpr unsigned kFlushToZero = 0x8000;       // MXCSR.FTZ
    constexpr unsigned kDenormalsAreZero = 0x0040;  // MXCSR.DAZ
    _mm_setcsr(_mm_getcsr() | kFlushToZero | kDenormalsAreZero);
#endif
}

} // namespace

void init_thread_team() {
    set_flush_to_zero();
#pragma omp parallel
    set_flush_to_zero();
}

} // namespace vorx::rt::kernels
