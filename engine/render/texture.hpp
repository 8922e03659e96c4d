// Textures for 3D surfaces: mip chains, patterns made from a TextureSource (wood, planks, bricks,
// stripes, checks, crumb, cheese, marbling, noise) and bilinear sampling in fixed point, so a
// texel lands the same on every machine. Built at load or first draw; sampling is pure.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/assets.hpp"

namespace morsel::render {

// Level 0 is the picture; each next level halves both sides (at least 1) with a 2x2 box filter.
struct MipTexture {
    std::vector<Texture> levels;
    bool empty() const { return levels.empty() || levels[0].width == 0 || levels[0].height == 0; }
};

MipTexture build_mips(Texture base);

// The tile a source describes: its image, or its pattern at size x size (power of two, 8..1024).
Texture make_pattern(const TextureSource& source);

// Which level to read when `texels` of level 0 land on `pixels` of screen (areas, any units).
int mip_level(const MipTexture& t, double texels, double pixels);

// Bilinear read of `level` at (u, v), wrapping around; 0..255 per channel, straight alpha.
void sample_bilinear(const Texture& level, float u, float v, uint32_t out[4]);

// Seamless value noise in 0..1 over a `period` x `period` lattice: same inputs, same number.
float tile_noise(float x, float y, int period, uint32_t seed);

}  // namespace morsel::render
