// The one seeded generator for uniform random integers, so a seed replays a run exactly.
#pragma once
#include <cstdint>

namespace morsel {

class Random {
public:
    explicit Random(uint64_t seed = 1) { reseed(seed); }
    void reseed(uint64_t seed) {
        state_ = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        next();
    }
    // Uniform integer in [min, max_exclusive); min when the range is empty.
    int range(int min, int max_exclusive) {
        if (max_exclusive <= min) return min;
        uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max_exclusive) - min);
        return static_cast<int>(min + static_cast<int64_t>(next() % span));
    }
    // Uniform float in [min, max].
    float range(float min, float max) {
        return min + (max - min) * static_cast<float>(next() >> 40) / static_cast<float>(1ULL << 24);
    }

private:
    uint64_t next() {
        // PCG-style step with an xorshift output; small, fast and identical on every machine.
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        uint64_t x = state_;
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        return x;
    }
    uint64_t state_ = 0;
};

}  // namespace morsel
