// numpy's default random generator (SeedSequence seeding a PCG64), reproduced exactly, so that
// tests can rebuild inputs numpy made: default_rng(seed).uniform(low, high, n).astype(float32).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorx::rt::testing {

class NumpyPcg64 {
public:
    // As numpy.random.default_rng(seed) for a seed below 2^32.
    explicit NumpyPcg64(uint32_t seed);

    uint64_t next_u64();
    // [0, 1) with 53 random bits, as Generator.random().
    double next_double() { return static_cast<double>(next_u64() >> 11) * (1.0 / 9007199254740992.0); }

private:
    unsigned __int128 state_ = 0;
    unsigned __int128 inc_ = 0;
};

// default_rng(seed).uniform(low, high, count).astype(numpy.float32).
std::vector<float> numpy_uniform_floats(uint32_t seed, double low, double high, size_t count);

} // namespace vorx::rt::testing
