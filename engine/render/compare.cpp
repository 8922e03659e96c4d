// Per-channel image comparison. No World access.
#include "engine/render/compare.hpp"

#include <cstdlib>

namespace morsel::render {

// A mismatch in size, or a pixel buffer too short for its size, returns before any pixel is read.
ImageDiff compare(const Texture& a, const Texture& b, int tolerance) {
    ImageDiff d;
    size_t n = size_t(a.width > 0 ? a.width : 0) * size_t(a.height > 0 ? a.height : 0);
    if (a.width != b.width || a.height != b.height || a.rgba.size() < n * 4 || b.rgba.size() < n * 4) {
        d.same_size = false;
        d.fraction = 1;
        d.max_difference = 255;
        d.differing_pixels = int(n);
        return d;
    }
    for (size_t i = 0; i < n; ++i) {
        // The worst channel decides, so a pixel counts once: with tolerance 2, channel differences
        // 3, 0, 5, 0 give worst 5 and one differing pixel.
        int worst = 0;
        for (int c = 0; c < 4; ++c) {
            int diff = std::abs(int(a.rgba[i * 4 + size_t(c)]) - int(b.rgba[i * 4 + size_t(c)]));
            if (diff > worst) worst = diff;
        }
        if (worst > d.max_difference) d.max_difference = worst;
        if (worst > tolerance) ++d.differing_pixels;
    }
    // Two empty images compare as equal, without dividing by zero.
    d.fraction = n ? double(d.differing_pixels) / double(n) : 0;
    return d;
}

}  // namespace morsel::render
