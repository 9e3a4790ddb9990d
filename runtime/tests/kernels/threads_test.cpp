// Flush-to-zero set-up of the OpenMP team.
#include <omp.h>
#include <xmmintrin.h>

#include <vector>

#include <gtest/gtest.h>

#include "threads.hpp"

namespace vorx::rt::kernels {
namespace {

constexpr unsigned kFlushBits = 0x8040;  // MXCSR.FTZ | MXCSR.DAZ

TEST(InitThreadTeam, SetsFlushToZeroOnEveryThreadOfTheTeam) {
    const int saved = omp_get_max_threads();
    omp_set_num_threads(4);
    init_thread_team();
    std::vector<unsigned> csr(4, 0);
    int team = 0;
#pragma omp parallel
    {
        csr[static_cast<size_t>(omp_get_thread_num())] = _mm_getcsr();
#pragma omp single
        team = omp_get_num_threads();
    }
    // Leave the process as it was for the other tests.
#pragma omp parallel
    _mm_setcsr(_mm_getcsr() & ~kFlushBits);
    _mm_setcsr(_mm_getcsr() & ~kFlushBits);
    omp_set_num_threads(saved);

    ASSERT_EQ(team, 4);
    for (unsigned value : csr) EXPECT_EQ(value & kFlushBits, kFlushBits);
}

} // namespace
} // namespace vorx::rt::kernels
