// Particle motion from closed forms (launch, gravity, drag, landing) and sprite masks drawn with
// bilinear coverage. Only + - * / and sqrt in the pixel path; the few sines are per emitter.
// Before the includes, so inline maths from headers is compiled unfused here too.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
#include "engine/render/particles.hpp"
#include "engine/render/hash.hpp"

#include <algorithm>
#include <array>

#include "engine/detmath.hpp"
#include "engine/render/blend.hpp"

namespace morsel::render {

namespace {

// One particle's own stream of numbers: never the game's generator, so traces stay as they were.
struct Stream {
    uint32_t state;
    float next() { return unit_float(state = mix32(state + 0x9e3779b9u)); }
};

constexpr int kMask = 32;
using Mask = std::array<uint8_t, kMask * kMask>;

bool inside_polygon(const std::vector<std::pair<float, float>>& poly, float x, float y) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        auto [xi, yi] = poly[i];
        auto [xj, yj] = poly[j];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
}

std::vector<std::pair<float, float>> star_polygon() {
    std::vector<std::pair<float, float>> p;
    for (int i = 0; i < 10; ++i) {
        double a = kPi * i / 5, r = (i & 1) ? 0.2 : 0.5;
        p.push_back({float(0.5 + r * det_sin(a)), float(0.53 - r * det_cos(a))});
    }
    return p;
}

std::vector<std::pair<float, float>> crumb_polygon() {
    static constexpr float radii[7] = {0.46f, 0.33f, 0.42f, 0.37f, 0.48f, 0.3f, 0.4f};
    std::vector<std::pair<float, float>> p;
    for (int i = 0; i < 7; ++i) {
        double a = 2 * kPi * i / 7;
        p.push_back({float(0.5 + radii[i] * det_cos(a)), float(0.5 + radii[i] * det_sin(a))});
    }
    return p;
}

// Coverage of each shape on a 32 x 32 grid, 4 x 4 samples a cell.
Mask make_mask(ParticleShape shape) {
    static const auto star = star_polygon(), crumb = crumb_polygon();
    Mask m{};
    for (int y = 0; y < kMask; ++y)
        for (int x = 0; x < kMask; ++x) {
            if (shape == ParticleShape::round) {
                // A soft edge: a puff, not a coin.
                float dx = (float(x) + 0.5f) / kMask - 0.5f, dy = (float(y) + 0.5f) / kMask - 0.5f;
                float k = std::clamp((0.5f - std::sqrt(dx * dx + dy * dy)) / 0.2f, 0.f, 1.f);
                m[size_t(y) * kMask + x] = uint8_t(k * k * (3 - 2 * k) * 255.f + 0.5f);
                continue;
            }
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    float px = (float(x) + (float(sx) + 0.5f) / 4) / kMask,
                          py = (float(y) + (float(sy) + 0.5f) / 4) / kMask;
                    bool in = false;
                    switch (shape) {
                        case ParticleShape::round: break;  // analytic, below
                        case ParticleShape::star: in = inside_polygon(star, px, py); break;
                        case ParticleShape::crumb: in = inside_polygon(crumb, px, py); break;
                        case ParticleShape::drop: {
                            float cy = 0.64f, r = 0.3f, tip = 0.06f;
                            float ex = px - 0.5f, ey = py - cy;
                            in = ex * ex + ey * ey < r * r ||
                                 (py >= tip && py < cy && (ex < 0 ? -ex : ex) < (py - tip) / (cy - tip) * r * 0.92f);
                            break;
                        }
                    }
                    hits += in;
                }
            m[size_t(y) * kMask + x] = uint8_t((hits * 255 + 8) / 16);
        }
    return m;
}

const Mask& mask_of(ParticleShape s) {
    static const std::array<Mask, 4> masks = {make_mask(ParticleShape::round), make_mask(ParticleShape::star),
                                              make_mask(ParticleShape::crumb), make_mask(ParticleShape::drop)};
    return masks[static_cast<size_t>(s)];
}

}  // namespace

std::optional<ParticleShape> parse_particle_shape(std::string_view n) {
    if (n == "round") return ParticleShape::round;
    if (n == "star") return ParticleShape::star;
    if (n == "crumb") return ParticleShape::crumb;
    if (n == "drop") return ParticleShape::drop;
    return std::nullopt;
}

float exp_neg(float x) {
    x = std::clamp(x, 0.f, 40.f);
    float y = 1 - x / 1024;  // (1 - x/1024)^1024 by ten squarings
    for (int i = 0; i < 10; ++i) y *= y;
    return y;
}

void particles_at(const EmitterParams& e, double now, std::vector<Particle>& out, int limit) {
    out.clear();
    const double life = e.lifetime, since = now - e.started;
    if (!(life > 0) || since < 0) return;
    Vec3 axis = e.model.transform_vector(e.direction).normalized();
    if (axis == Vec3{}) axis = {0, 1, 0};
    Vec3 side =
        std::fabs(axis.y) < 0.9f ? cross(axis, Vec3{0, 1, 0}).normalized() : cross(axis, {1, 0, 0}).normalized();
    Vec3 side2 = cross(axis, side);
    const float spread = std::clamp(e.spread, 0.f, 180.f);
    const double half = spread * kPi / 180;
    const float reach = spread <= 80 ? float(det_sin(half) / det_cos(half)) : 0.f;
    const float min_cos = float(det_cos(half));
    const Vec3 origin{e.model.m[0][3], e.model.m[1][3], e.model.m[2][3]};

    auto launch = [&](uint32_t id, double born) {
        double t = now - born;
        if (t < 0 || t >= life) return;
        Stream r{mix32(e.seed ^ mix32(id))};
        Vec3 dir = axis;
        if (spread <= 80) {
            float a = 0, b = 0;
            for (int k = 0; k < 8; ++k) {  // a point in the unit disc
                a = r.next() * 2 - 1, b = r.next() * 2 - 1;
                if (a * a + b * b <= 1) break;
            }
            dir = (axis + (side * a + side2 * b) * reach).normalized();
        } else {
            for (int k = 0; k < 16; ++k) {
                Vec3 v{r.next() * 2 - 1, r.next() * 2 - 1, r.next() * 2 - 1};
                float len2 = dot(v, v);
                if (len2 > 1 || len2 < 1e-4f) continue;
                v = v * (1 / std::sqrt(len2));
                if (dot(v, axis) >= min_cos) {
                    dir = v;
                    break;
                }
            }
        }
        Vec3 v0 = dir * (e.speed * e.scale * (0.75f + 0.5f * r.next()));
        const float k = e.drag, g = e.gravity;
        auto at = [&](float s) {
            if (k > 1e-4f) {
                float a = (1 - exp_neg(k * s)) / k;
                return origin + v0 * a - Vec3{0, g * (s - a) / k, 0};
            }
            return origin + v0 * s - Vec3{0, 0.5f * g * s * s, 0};
        };
        float ft = float(t);
        Vec3 p = at(ft);
        if (p.y < e.floor_y && origin.y >= e.floor_y) {
            // Landed: find when, and lie there from then on.
            float lo = 0, hi = ft;
            for (int i = 0; i < 14; ++i) {
                float mid = (lo + hi) * 0.5f;
                (at(mid).y < e.floor_y ? hi : lo) = mid;
            }
            p = at(lo);
            p.y = e.floor_y;
        }
        out.push_back({p, float(t / life)});
    };

    for (int i = 0; i < e.burst && int(out.size()) < limit; ++i) launch(0x80000000u + uint32_t(i), e.started);
    if (e.rate > 0) {
        double end = e.looping ? since : std::min(since, double(e.duration));
        long long last = static_cast<long long>(end * e.rate);
        long long first = std::max(0LL, static_cast<long long>((since - life) * e.rate));
        first = std::max(first, last - (limit - static_cast<long long>(out.size())) + 1);
        for (long long k = first; k <= last; ++k) launch(uint32_t(k), e.started + double(k) / e.rate);
    }
}

void draw_particle(Framebuffer& fb, const ParticleSprite& p) {
    if (!(p.size > 0.25f) || !(p.color.a > 0)) return;
    const Mask& m = mask_of(p.shape);
    const float half = p.size * 0.5f;
    int x0 = std::max(0, int(std::max(-1.f, p.x - half))), y0 = std::max(0, int(std::max(-1.f, p.y - half)));
    int x1 = std::min(fb.width() - 1, int(std::min(1e6f, p.x + half))),
        y1 = std::min(fb.height() - 1, int(std::min(1e6f, p.y + half)));
    const bool test = p.depth >= 0 && p.depth <= 1;
    const uint32_t r = to_byte(p.color.r), g = to_byte(p.color.g), b = to_byte(p.color.b), a = to_byte(p.color.a);
    const float scale = float(kMask) / p.size;
    for (int y = y0; y <= y1; ++y) {
        uint8_t* row = fb.color_row(y);
        float my = (float(y) + 0.5f - (p.y - half)) * scale - 0.5f;
        for (int x = x0; x <= x1; ++x) {
            if (test && !(p.depth < fb.depth_at(x, y))) continue;
            float mx = (float(x) + 0.5f - (p.x - half)) * scale - 0.5f;
            // Bilinear coverage in 8-bit fixed point; outside the mask counts as empty.
            int fx = int((mx + 1) * 256) - 256, fy = int((my + 1) * 256) - 256;
            int ix = fx >> 8, iy = fy >> 8;
            uint32_t wx = uint32_t(fx & 255), wy = uint32_t(fy & 255);
            auto cov = [&](int cx, int cy) -> uint32_t {
                return cx < 0 || cy < 0 || cx >= kMask || cy >= kMask ? 0 : m[size_t(cy) * kMask + cx];
            };
            uint32_t top = cov(ix, iy) * (256 - wx) + cov(ix + 1, iy) * wx;
            uint32_t bottom = cov(ix, iy + 1) * (256 - wx) + cov(ix + 1, iy + 1) * wx;
            uint32_t c = (top * (256 - wy) + bottom * wy + 32768) >> 16;
            if (!c) continue;
            uint32_t alpha = detail::div255(c * a);
            uint8_t* d = row + x * 4;
            if (p.additive) {
                d[0] = uint8_t(std::min<uint32_t>(255, d[0] + detail::div255(r * alpha)));
                d[1] = uint8_t(std::min<uint32_t>(255, d[1] + detail::div255(g * alpha)));
                d[2] = uint8_t(std::min<uint32_t>(255, d[2] + detail::div255(b * alpha)));
            } else {
                detail::blend_pixel(d, r, g, b, alpha);
            }
        }
    }
}

}  // namespace morsel::render
