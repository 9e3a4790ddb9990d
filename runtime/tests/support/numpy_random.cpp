// numpy's SeedSequence and PCG64 (XSL-RR 128/64), as numpy 1.17 and later implement them.
#include "support/numpy_random.hpp"

#include <array>

namespace vorx::rt::testing {
namespace {

// Hash and mix constants of SeedSequence; every generated state depends on them.
constexpr uint32_t kInitA = 0x43b0d7e5, kMultA = 0x931e8875, kInitB = 0x8b51f9dd, kMultB = 0x58f38ded;
constexpr uint32_t kMixMultL = 0xca01f9dd, kMixMultR = 0x4973f715;
constexpr unsigned kXShift = 16;

// SeedSequence(seed).generate_state(8, uint32) for one 32-bit word of entropy.
std::array<uint32_t, 8> seed_words(uint32_t seed) {
    std::array<uint32_t, 4> pool{};
    uint32_t hash_const = kInitA;
    // Each call advances hash_const, so the order of calls changes the result and must match
    // numpy's.
    const auto hashmix = [&hash_const](uint32_t value) {
        value ^= hash_const;
        hash_const *= kMultA;
        value *= hash_const;
        value ^= value >> kXShift;
        return value;
    };
    const auto mix = [](uint32_t x, uint32_t y) {
        uint32_t result = kMixMultL * x - kMixMultR * y;
        result ^= result >> kXShift;
        return result;
    };
    // The pool starts as the hashed seed in word 0 and hashed zeros in words 1 to 3.
    for (size_t i = 0; i < pool.size(); ++i) pool[i] = hashmix(i == 0 ? seed : 0);
    for (size_t src = 0; src < pool.size(); ++src) {
        for (size_t dst = 0; dst < pool.size(); ++dst) {
            // Every ordered pair of distinct words is mixed in place, so later sources see words
            // already changed by earlier ones.
            if (src != dst) pool[dst] = mix(pool[dst], hashmix(pool[src]));
        }
    }
    std::array<uint32_t, 8> state{};
    uint32_t out_const = kInitB;
    for (size_t i = 0; i < state.size(); ++i) {
        // The eight outputs cycle through the four pool words twice, each with a new out_const.
        uint32_t v = pool[i % pool.size()];
        v ^= out_const;
        out_const *= kMultB;
        v *= out_const;
        v ^= v >> kXShift;
        state[i] = v;
    }
    return state;
}

constexpr unsigned __int128 kMultiplier =
    (static_cast<unsigned __int128>(0x2360ED051FC65DA4ULL) << 64) | 0x4385DF649FCCF645ULL;

} // namespace

NumpyPcg64::NumpyPcg64(uint32_t seed) {
    const std::array<uint32_t, 8> w = seed_words(seed);
    // Two 32-bit words make one 64-bit value, low word first. Values 0 and 1 form initstate's high
    // and low halves, and values 2 and 3 form initseq's.
    const auto u64 = [&w](size_t i) { return static_cast<uint64_t>(w[2 * i]) | (static_cast<uint64_t>(w[2 * i + 1]) << 32); };
    const unsigned __int128 initstate = (static_cast<unsigned __int128>(u64(0)) << 64) | u64(1);
    const unsigned __int128 initseq = (static_cast<unsigned __int128>(u64(2)) << 64) | u64(3);
    state_ = 0;
    // Shifting left and setting bit 0 keeps the increment odd; seeding then steps, adds initstate
    // and steps again.
    inc_ = (initseq << 1) | 1;
    state_ = state_ * kMultiplier + inc_;
    state_ += initstate;
    state_ = state_ * kMultiplier + inc_;
}

uint64_t NumpyPcg64::next_u64() {
    state_ = state_ * kMultiplier + inc_;
    const uint64_t x = static_cast<uint64_t>(state_ >> 64) ^ static_cast<uint64_t>(state_);
    // The top 6 bits give a rotation from 0 to 63; masking the left shift with 63 keeps the shift
    // defined when rot is 0.
    const unsigned rot = static_cast<unsigned>(state_ >> 122);
    return (x >> rot) | (x << ((64 - rot) & 63));
}

std::vector<float> numpy_uniform_floats(uint32_t seed, double low, double high, size_t count) {
    NumpyPcg64 rng(seed);
    std::vector<float> values(count);
    const double range = high - low;
    // Each value is computed in double and only then rounded to float, the same order as uniform()
    // followed by astype(float32).
    for (float& v : values) v = static_cast<float>(low + range * rng.next_double());
    return values;
}

} // namespace vorx::rt::testing
