// Image comparison for reference-image tests: how many pixels differ by more than a tolerance.
// Pure function; used by tests and tools, never during a frame.
#pragma once
#include "engine/assets.hpp"

namespace morsel::render {

struct ImageDiff {
    bool same_size = true;
    double fraction = 0;     // pixels with any channel differing by more than the tolerance, 0..1
    int max_difference = 0;  // the largest channel difference seen, 0..255
    int differing_pixels = 0;
};

// Images of different sizes compare as entirely different (fraction 1, max 255).
ImageDiff compare(const Texture& a, const Texture& b, int tolerance);

}  // namespace morsel::render
