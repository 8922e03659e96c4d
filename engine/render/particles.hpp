// Particles as the renderer draws them: where each one of an emitter is at a given game time,
// worked out from the time alone (no state kept between frames, so a frame drawn at time t looks
// the same however many frames came before), and sprite shapes drawn over the resolved image.
// Pure functions of their inputs; the draw step calls them after the 3D scene.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/math.hpp"
#include "engine/render/framebuffer.hpp"
#include "engine/render/mat4.hpp"

namespace morsel::render {

enum class ParticleShape { round, star, crumb, drop };
std::optional<ParticleShape> parse_particle_shape(std::string_view name);

struct EmitterParams {
    Mat4 model;  // the emitter's object to world
    float scale = 1;
    uint32_t seed = 0;
    double started = 0;  // game time play began
    bool looping = true;
    float duration = 5;
    Vec3 direction{0, 1, 0};  // object space
    float spread = 25;        // cone half-angle, degrees
    float speed = 0.8f, gravity = 0, drag = 0.5f, lifetime = 1.2f, rate = 12;
    int burst = 0;
    float floor_y = -1e10f;
};

struct Particle {
    Vec3 position;  // world
    float age;      // 0 new .. 1 at the end of its life
};

// The living particles at game time `now`, oldest first; at most `limit`.
void particles_at(const EmitterParams& e, double now, std::vector<Particle>& out, int limit = 256);

// A sprite centred at (x, y) pixels, `size` pixels across, depth-tested against the framebuffer's
// depth when `depth` is 0..1 (nothing is written to depth).
struct ParticleSprite {
    float x = 0, y = 0, size = 4;
    Color color{1, 1, 1, 1};
    float depth = -1;
    ParticleShape shape = ParticleShape::round;
    bool additive = false;
};
void draw_particle(Framebuffer& fb, const ParticleSprite& sprite);

// e^-x for x >= 0, from + - * / only.
float exp_neg(float x);

}  // namespace morsel::render
