// Primitive mesh generation and blend-shape helpers. The primitives are built once on first use
// (function-local statics, thread-safe) and never change after; no World access.
// Before the includes, so inline maths from headers is compiled unfused here too.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
#include "engine/render/mesh.hpp"

#include <map>
#include <tuple>

#include "engine/detmath.hpp"

namespace morsel::render {

namespace {

constexpr int kSegments = 24;  // around the y axis
constexpr int kRings = 16;     // pole to pole on spheres and capsules

struct Builder {
    TriMesh m;
    uint32_t add(Vec3 p, Vec3 n, UV uv = {}) {
        m.positions.push_back(p);
        m.normals.push_back(n.normalized());
        m.uvs.push_back(uv);
        return static_cast<uint32_t>(m.positions.size() - 1);
    }
    // Adds the triangle wound so that its face normal agrees with its vertex normals (outward);
    // drops triangles that collapse to a point or a line, as the ones touching a pole do.
    void tri(uint32_t a, uint32_t b, uint32_t c) {
        Vec3 pa = m.positions[a], pb = m.positions[b], pc = m.positions[c];
        Vec3 face = cross(pb - pa, pc - pa);
        if (dot(face, face) < 1e-12f) return;
        Vec3 n = m.normals[a] + m.normals[b] + m.normals[c];
        if (dot(face, n) < 0) std::swap(b, c);
        m.indices.insert(m.indices.end(), {a, b, c});
    }
    void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        tri(a, b, c);
        tri(a, c, d);
    }
    TriMesh finish() {
        compute_weld(m);
        return std::move(m);
    }
};

float fsin(double a) { return static_cast<float>(det_sin(a)); }
float fcos(double a) { return static_cast<float>(det_cos(a)); }

TriMesh make_box() {
    Builder b;
    const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {1.f, -1.f}) {
            Vec3 n = axes[axis] * sign;
            Vec3 u = axes[(axis + 1) % 3] * 0.5f, v = axes[(axis + 2) % 3] * 0.5f;
            Vec3 c = n * 0.5f;
            uint32_t i0 = b.add(c - u - v, n, {0, 0}), i1 = b.add(c + u - v, n, {1, 0}),
                     i2 = b.add(c + u + v, n, {1, 1}), i3 = b.add(c - u + v, n, {0, 1});
            b.quad(i0, i1, i2, i3);
        }
    }
    return b.finish();
}

// Rings of (polar angle, y offset); consecutive rings are joined by quads. A sphere is one ring
// list; a capsule repeats the equator with the two halves pushed apart.
TriMesh make_rings(const std::vector<std::pair<double, float>>& rings) {
    Builder b;
    std::vector<uint32_t> prev;
    // v runs down the rings, counted through the repeated equator of a capsule.
    const float rows = static_cast<float>(rings.size() - 1);
    float row = 0;
    for (auto [theta, offset] : rings) {
        std::vector<uint32_t> ring;
        float st = fsin(theta), ct = fcos(theta);
        for (int i = 0; i <= kSegments; ++i) {
            double phi = 2 * kPi * i / kSegments;
            Vec3 n{st * fcos(phi), ct, st * fsin(phi)};
            ring.push_back(b.add(n * 0.5f + Vec3{0, offset, 0}, n, {float(i) / kSegments, row / rows}));
        }
        row += 1;
        if (!prev.empty())
            for (int i = 0; i < kSegments; ++i) b.quad(prev[i], prev[i + 1], ring[i + 1], ring[i]);
        prev = std::move(ring);
    }
    return b.finish();
}

TriMesh make_sphere() {
    std::vector<std::pair<double, float>> rings;
    for (int j = 0; j <= kRings; ++j) rings.push_back({kPi * j / kRings, 0.f});
    return make_rings(rings);
}

TriMesh make_capsule() {
    std::vector<std::pair<double, float>> rings;
    for (int j = 0; j <= kRings / 2; ++j) rings.push_back({kPi * j / kRings, 0.5f});
    for (int j = kRings / 2; j <= kRings; ++j) rings.push_back({kPi * j / kRings, -0.5f});
    return make_rings(rings);
}

TriMesh make_cylinder() {
    Builder b;
    std::vector<uint32_t> top, bottom, top_cap, bottom_cap;
    for (int i = 0; i <= kSegments; ++i) {
        double phi = 2 * kPi * i / kSegments;
        Vec3 n{fcos(phi), 0, fsin(phi)};
        Vec3 p = n * 0.5f;
        float u = float(i) / kSegments;
        UV cap{0.5f + p.x, 0.5f + p.z};
        top.push_back(b.add(p + Vec3{0, 1, 0}, n, {u, 0}));
        bottom.push_back(b.add(p - Vec3{0, 1, 0}, n, {u, 1}));
        top_cap.push_back(b.add(p + Vec3{0, 1, 0}, {0, 1, 0}, cap));
        bottom_cap.push_back(b.add(p - Vec3{0, 1, 0}, {0, -1, 0}, cap));
    }
    uint32_t tc = b.add({0, 1, 0}, {0, 1, 0}, {0.5f, 0.5f}), bc = b.add({0, -1, 0}, {0, -1, 0}, {0.5f, 0.5f});
    for (int i = 0; i < kSegments; ++i) {
        b.quad(bottom[i], bottom[i + 1], top[i + 1], top[i]);
        b.tri(tc, top_cap[i], top_cap[i + 1]);
        b.tri(bc, bottom_cap[i], bottom_cap[i + 1]);
    }
    return b.finish();
}

TriMesh make_quad() {
    Builder b;
    Vec3 n{0, 0, -1};
    b.quad(b.add({-0.5f, -0.5f, 0}, n, {0, 1}), b.add({0.5f, -0.5f, 0}, n, {1, 1}), b.add({0.5f, 0.5f, 0}, n, {1, 0}),
           b.add({-0.5f, 0.5f, 0}, n, {0, 0}));
    return b.finish();
}

}  // namespace

const TriMesh& primitive_mesh(Primitive p) {
    static const TriMesh box = make_box(), sphere = make_sphere(), cylinder = make_cylinder(), capsule = make_capsule(),
                         quad = make_quad();
    switch (p) {
        case Primitive::box: return box;
        case Primitive::sphere: return sphere;
        case Primitive::cylinder: return cylinder;
        case Primitive::capsule: return capsule;
        case Primitive::quad: return quad;
    }
    return box;
}

std::optional<Primitive> parse_primitive(std::string_view name) {
    if (name == "box") return Primitive::box;
    if (name == "sphere") return Primitive::sphere;
    if (name == "cylinder") return Primitive::cylinder;
    if (name == "capsule") return Primitive::capsule;
    if (name == "quad") return Primitive::quad;
    return std::nullopt;
}

void compute_weld(TriMesh& mesh) {
    // Exact float keys: seam and pole duplicates are computed by the same expression, so they
    // compare equal; anything else stays apart.
    using Key = std::tuple<float, float, float, float, float, float>;
    std::map<Key, uint32_t> first;
    mesh.weld.resize(mesh.positions.size());
    for (uint32_t i = 0; i < mesh.positions.size(); ++i) {
        Vec3 p = mesh.positions[i], n = mesh.normals[i];
        auto [it, fresh] = first.try_emplace(Key{p.x, p.y, p.z, n.x, n.y, n.z}, i);
        mesh.weld[i] = it->second;
    }
}

void compute_normals(const TriMesh& mesh, std::span<const Vec3> positions, std::vector<Vec3>& normals) {
    normals.assign(positions.size(), Vec3{});
    bool welded = mesh.weld.size() == positions.size();
    auto slot = [&](uint32_t i) { return welded ? mesh.weld[i] : i; };
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        uint32_t a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
        if (a >= positions.size() || b >= positions.size() || c >= positions.size()) continue;
        Vec3 face = cross(positions[b] - positions[a], positions[c] - positions[a]);
        normals[slot(a)] += face;
        normals[slot(b)] += face;
        normals[slot(c)] += face;
    }
    // A group's first vertex comes before the rest, so it is normalised before they copy it.
    for (uint32_t i = 0; i < normals.size(); ++i)
        normals[i] = slot(i) == i ? normals[i].normalized() : normals[slot(i)];
}

void apply_blend_shapes(const TriMesh& mesh, std::span<const BlendShape> shapes, std::span<const float> weights,
                        std::vector<Vec3>& positions) {
    positions = mesh.positions;
    for (size_t s = 0; s < shapes.size() && s < weights.size(); ++s) {
        if (shapes[s].size() != positions.size() || weights[s] == 0) continue;
        for (size_t i = 0; i < positions.size(); ++i) positions[i] += shapes[s][i] * weights[s];
    }
}

BlendShape make_dent(const TriMesh& mesh, const Dent& d) {
    BlendShape shape(mesh.positions.size());
    for (size_t i = 0; i < shape.size(); ++i) {
        Vec3 p = mesh.positions[i];
        if (mesh.normals[i].z >= 0) continue;
        float u = (p.x - d.x) / d.half_width, v = (p.y - d.y) / d.half_height;
        float e = u * u + v * v;
        if (e >= 1) continue;
        float f = (1 - e) * (1 - e);
        shape[i] = {0, 0, d.depth * f};
    }
    return shape;
}

}  // namespace morsel::render
