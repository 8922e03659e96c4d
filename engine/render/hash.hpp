// Small integer hashes for the renderer's generated detail (texture patterns, particle scatter,
// shape noise): the same numbers on every machine, and never the game's random generator, so
// traces do not depend on what is drawn.
#pragma once
#include <cstdint>

namespace morsel::render {

// A 32-bit finaliser: every input bit moves every output bit.
inline uint32_t mix32(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// The top 24 bits of a hash as a float in [0, 1).
inline float unit_float(uint32_t h) { return static_cast<float>(h >> 8) / static_cast<float>(1 << 24); }

}  // namespace morsel::render
