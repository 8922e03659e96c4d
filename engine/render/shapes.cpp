// Shape builders (see shapes.hpp). Every angle goes through detmath and every float through
// + - * / and sqrt, so a shape is the same mesh on every machine. Load time only.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
#include "engine/render/shapes.hpp"
#include "engine/render/hash.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <unordered_map>

#include "engine/detmath.hpp"

namespace morsel::render {

namespace {

using Json = nlohmann::json;

// The angle stays a double through det_sin and only the result is rounded to float, so callers
// should work angles out in double (radians) and narrow at the end.
float fsin(double a) { return static_cast<float>(det_sin(a)); }
float fcos(double a) { return static_cast<float>(det_cos(a)); }
constexpr double kDeg = kPi / 180;

// ---- reading a description ----

struct V2 {
    float x = 0, y = 0;
    V2 operator+(V2 o) const { return {x + o.x, y + o.y}; }
    V2 operator-(V2 o) const { return {x - o.x, y - o.y}; }
    V2 operator*(float s) const { return {x * s, y * s}; }
};
float dot2(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
// Positive when b lies counter-clockwise of a. signed_area and triangulate both read their
// orientation from this sign, so the order of the arguments matters.
float cross2(V2 a, V2 b) { return a.x * b.y - a.y * b.x; }
// A zero vector comes back as zero instead of being divided by its length, so two profile points
// in the same place give a zero edge normal rather than NaN.
V2 norm2(V2 a) {
    float l = std::sqrt(dot2(a, a));
    return l > 0 ? a * (1 / l) : V2{};
}

// Reads keys of one JSON object; the first problem is kept with its key path.
struct Reader {
    // Both references are borrowed and must outlive the Reader. Nested readers are handed the same
    // `error` string, so a failure inside one item also makes ok() false for the reader of the
    // whole list, and loops that test ok() stop there.
    const Json& j;
    std::string path;
    std::string& error;

    bool ok() const { return error.empty(); }
    void fail(const std::string& key, const std::string& why) {
        // Later failures are dropped, which lets a caller read several keys in a row and test ok()
        // once. With path "shape.items[2]" and key "radius" the message starts
        // "shape.items[2].radius: ".
        if (error.empty()) error = (key.empty() ? path : path + "." + key) + ": " + why;
    }
    void keys(std::initializer_list<const char*> known) {
        if (!j.is_object()) return fail("", "expected an object");
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool found = false;
            std::string list;
            // There is no early exit on a match, because `list` has to name all the known keys if
            // this one turns out to be unknown.
            for (const char* k : known) {
                found |= it.key() == k;
                list += list.empty() ? k : std::string(", ") + k;
            }
            if (!found) return fail(it.key(), "unknown key (known: " + list + ")");
        }
    }
    // A missing key gives `def` without a range check, so `def` itself has to be sensible. A bad
    // value records an error and also gives `def`, so the caller can carry on to its next ok()
    // test with a usable number.
    float num(const char* key, float def, float lo, float hi) {
        auto it = j.find(key);
        if (it == j.end()) return def;
        // The type is tested first because get<double> throws on a string or a list. The range is
        // written as a negated "inside" test, so a NaN, which compares false with everything, is
        // refused as well.
        if (!it->is_number() || !(it->get<double>() >= lo && it->get<double>() <= hi)) {
            fail(key, "expected a number from " + trim(lo) + " to " + trim(hi));
            return def;
        }
        return it->get<float>();
    }
    int integer(const char* key, int def, int lo, int hi) {
        auto it = j.find(key);
        if (it == j.end()) return def;
        // A number written as 4.0 is stored as a float and is refused here. The range is compared
        // as long long before narrowing, so 5000000000 is reported instead of being cut down to
        // some int inside the range.
        if (!it->is_number_integer() || it->get<long long>() < lo || it->get<long long>() > hi) {
            fail(key, "expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
            return def;
        }
        return it->get<int>();
    }
    bool flag(const char* key, bool def) {
        auto it = j.find(key);
        if (it == j.end()) return def;
        if (!it->is_boolean()) {
            fail(key, "expected true or false");
            return def;
        }
        return it->get<bool>();
    }
    // Accepts exactly n numbers, each at most 10000 in size either way. The limit keeps
    // coordinates far from the 1e9 starting values that the bounding-box loops use.
    static bool finite_list(const Json& v, size_t n) {
        if (!v.is_array() || v.size() != n) return false;
        for (const auto& e : v)
            if (!e.is_number() || !std::isfinite(e.get<double>()) || std::fabs(e.get<double>()) > 1e4) return false;
        return true;
    }
    Vec3 vec3(const char* key, Vec3 def) {
        auto it = j.find(key);
        if (it == j.end()) return def;
        if (!finite_list(*it, 3)) {
            fail(key, "expected [x, y, z]");
            return def;
        }
        return {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
    }
    template <class P, size_t N>
    std::vector<P> points(const char* key, size_t least, const char* what) {
        // An absent key returns an empty list with no error, so a kind that requires the list must
        // test for empty itself. A bad list also returns empty, but with the error set. N is 2 or
        // 3, to fit the buffer `v` and the two branches below.
        std::vector<P> out;
        auto it = j.find(key);
        if (it == j.end()) return out;
        if (!it->is_array() || it->size() < least || it->size() > 4096) {
            fail(key, "expected a list of at least " + std::to_string(least) + " " + what);
            return out;
        }
        for (size_t i = 0; i < it->size(); ++i) {
            if (!finite_list((*it)[i], N)) {
                fail(std::string(key) + "[" + std::to_string(i) + "]", std::string("expected ") + what);
                return {};
            }
            float v[3]{};
            for (size_t k = 0; k < N; ++k) v[k] = (*it)[i][k].template get<float>();
            if constexpr (N == 2)
                out.push_back({v[0], v[1]});
            else
                out.push_back({v[0], v[1], v[2]});
        }
        return out;
    }
    std::string str(const char* key, const std::string& def) {
        auto it = j.find(key);
        if (it == j.end()) return def;
        if (!it->is_string()) {
            fail(key, "expected a name");
            return def;
        }
        return it->get<std::string>();
    }
    // to_string writes six decimals: "0.500000" becomes "0.5" and "1000.000000" loses its zeros,
    // then its dot, to give "1000". Trimming stops with the dot, so the zeros of the whole part
    // stay.
    static std::string trim(float v) {
        std::string s = std::to_string(v);
        while (s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.')) {
            bool dot = s.back() == '.';
            s.pop_back();
            if (dot) break;
        }
        return s;
    }
};

// ---- building ----

struct Builder {
    // s.uvs grows in step with the mesh's positions and normals, one entry for each vertex.
    // build_shape copies the UVs into the mesh only when the two counts agree, and decode refuses
    // a file where they differ.
    BuiltShape s;
    // Returns the new vertex's index. The normal is brought to unit length here, so builders may
    // pass any scaled direction.
    uint32_t add(Vec3 p, Vec3 n, Vec2f uv) {
        s.mesh.positions.push_back(p);
        s.mesh.normals.push_back(n.normalized());
        s.uvs.push_back(uv);
        return uint32_t(s.mesh.positions.size() - 1);
    }
    // Wound to agree with the vertex normals; triangles of no area (at a pole) are dropped unless
    // `keep`, where a cap must stay joined to its rim.
    void tri(uint32_t a, uint32_t b, uint32_t c, bool keep = false) {
        const auto& P = s.mesh.positions;
        Vec3 face = cross(P[b] - P[a], P[c] - P[a]);
        // With no area there is no face direction to compare with the normals, so a kept triangle
        // goes in with the winding it was given.
        if (dot(face, face) == 0) {
            if (keep) s.mesh.indices.insert(s.mesh.indices.end(), {a, b, c});
            return;
        }
        // The summed vertex normals stand for the outward side. A triangle facing the other way
        // has two corners swapped, so builders may list corners in either direction as long as the
        // normals they gave point outwards.
        Vec3 n = s.mesh.normals[a] + s.mesh.normals[b] + s.mesh.normals[c];
        if (dot(face, n) < 0) std::swap(b, c);
        s.mesh.indices.insert(s.mesh.indices.end(), {a, b, c});
    }
    // Split along a-c. When two neighbouring corners coincide, as at the pole of a lathe, one half
    // has no area and is dropped while the other still closes the surface.
    void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        tri(a, b, c);
        tri(a, c, d);
    }
    // Rings of equal length joined into a band (ring i to ring i + 1).
    void bands(const std::vector<std::vector<uint32_t>>& rings) {
        // The rings must be equally long, since ring r's length also indexes ring r + 1. Nothing
        // joins the last point of a ring to its first: callers repeat the first point at the end,
        // which also gives the seam its own UV. Writing r + 1 < size keeps an empty list from
        // wrapping round below zero.
        for (size_t r = 0; r + 1 < rings.size(); ++r)
            for (size_t i = 0; i + 1 < rings[r].size(); ++i)
                quad(rings[r][i], rings[r][i + 1], rings[r + 1][i + 1], rings[r + 1][i]);
    }
};

// A 2D profile point with the outward normal of the surface there; sharp corners come twice.
struct ProfilePoint {
    V2 p, n;
    float v;  // distance along the profile, 0..1
};

// Normals of a polyline (left of the direction of travel is outside when `flip` is false);
// corners turning more than 50 degrees keep a normal for each side.
std::vector<ProfilePoint> profile_normals(const std::vector<V2>& pts, bool closed, bool flip) {
    std::vector<ProfilePoint> out;
    size_t n = pts.size();
    std::vector<float> along(n, 0);
    // Running length from the first point. For a closed outline the total also counts the edge
    // back to the start, so the last point's v stays below 1 and extrude gives 1 to the repeated
    // first point.
    for (size_t i = 1; i < n; ++i) along[i] = along[i - 1] + std::sqrt(dot2(pts[i] - pts[i - 1], pts[i] - pts[i - 1]));
    float total = closed ? along[n - 1] + std::sqrt(dot2(pts[0] - pts[n - 1], pts[0] - pts[n - 1])) : along[n - 1];
    auto edge_normal = [&](size_t a, size_t b) {
        V2 d = norm2(pts[b] - pts[a]);
        // Without `flip`, an edge going up (0, 1) gets the normal (1, 0), away from the axis of a
        // lathe whose profile climbs; on a counter-clockwise outline the same rule points
        // outwards. Builders rely on this, so the direction of their points is part of the
        // contract.
        return flip ? V2{-d.y, d.x} : V2{d.y, -d.x};
    };
    for (size_t i = 0; i < n; ++i) {
        bool has_in = closed || i > 0, has_out = closed || i + 1 < n;
        // The index arithmetic wraps for closed outlines. For an open one the end points have a
        // single edge, and the missing side stays zero and is not used by the branches below.
        V2 nin = has_in ? edge_normal((i + n - 1) % n, i) : V2{}, nout = has_out ? edge_normal(i, (i + 1) % n) : V2{};
        float v = total > 0 ? along[i] / total : 0;
        if (!has_in) {
            out.push_back({pts[i], nout, v});
        } else if (!has_out) {
            out.push_back({pts[i], nin, v});
        } else if (dot2(nin, nout) < 0.64f) {
            // 0.64 is the cosine of about 50 degrees. The two entries share one position, so the
            // rings built from them coincide and the band between them has no area: Builder::tri
            // drops it and a hard edge remains.
            out.push_back({pts[i], nin, v});
            out.push_back({pts[i], nout, v});
        } else {
            out.push_back({pts[i], norm2(nin + nout), v});
        }
    }
    return out;
}

// Chaikin corner cutting, ends kept: a rounder profile from a few authored points.
std::vector<V2> smooth_polyline(std::vector<V2> pts, int rounds, bool closed) {
    // Each round doubles the number of points, open or closed: the 12 points of the slice preset
    // become 48 after two rounds. Fewer than three points have no corner to cut and come back
    // unchanged.
    for (int r = 0; r < rounds && pts.size() >= 3; ++r) {
        std::vector<V2> next;
        size_t n = pts.size(), segs = closed ? n : n - 1;
        if (!closed) next.push_back(pts[0]);
        for (size_t i = 0; i < segs; ++i) {
            V2 a = pts[i], b = pts[(i + 1) % n];
            next.push_back(a * 0.75f + b * 0.25f);
            next.push_back(a * 0.25f + b * 0.75f);
        }
        if (!closed) next.push_back(pts[n - 1]);
        pts = std::move(next);
    }
    return pts;
}

// Splits segments longer than `longest`, so a deformer has points to move along straight runs.
std::vector<V2> densify(const std::vector<V2>& pts, float longest) {
    if (!(longest > 0) || pts.size() < 2) return pts;
    std::vector<V2> out{pts[0]};
    for (size_t i = 1; i < pts.size(); ++i) {
        V2 d = pts[i] - pts[i - 1];
        // A segment 0.1 long with `longest` 0.03 needs ceil(3.33) = 4 pieces, so three points go
        // in between. The cap of 64 bounds the mesh size. For a repeated point n is 0, the inner
        // loop does nothing, and the point itself is still kept.
        int n = std::min(64, int(std::ceil(std::sqrt(dot2(d, d)) / longest)));
        for (int k = 1; k < n; ++k) out.push_back(pts[i - 1] + d * (float(k) / float(n)));
        out.push_back(pts[i]);
    }
    return out;
}

// The profile (x = radius, y = height) turned about y; `longest` > 0 splits long profile segments.
BuiltShape lathe(const std::vector<V2>& given, int sides, float longest = 0) {
    // The profile should run upwards with x not below 0, so that the normals from profile_normals
    // face away from the axis. A profile that starts and ends at x = 0 closes the shape; otherwise
    // its ends stay open.
    Builder b;
    std::vector<V2> profile = densify(given, longest);
    auto pp = profile_normals(profile, false, false);
    std::vector<std::vector<uint32_t>> rings;
    for (const ProfilePoint& q : pp) {
        std::vector<uint32_t> ring;
        for (int i = 0; i <= sides; ++i) {
            // The last column takes its angle from i % sides, which is 0, so its positions equal
            // the first column's bit for bit while u is 1 instead of 0. Computing the full turn
            // directly could round differently and leave a seam that weld cannot join.
            double a = 2 * kPi * double(i % sides) / sides;
            float c = fcos(a), s = fsin(a);
            Vec3 pos{q.p.x * c, q.p.y, q.p.x * s};
            Vec3 n{q.n.x * c, q.n.y, q.n.x * s};
            ring.push_back(b.add(pos, n, {float(i) / float(sides), q.v}));
        }
        rings.push_back(std::move(ring));
    }
    b.bands(rings);
    // b.s is a member of a local, which a plain return would copy; the move hands the vertex
    // arrays over.
    return std::move(b.s);
}

// A quarter circle from angle a0 to a1 (degrees) round centre c, radius r.
void arc(std::vector<V2>& out, V2 c, float r, double a0, double a1, int steps) {
    // Both ends are included, giving steps + 1 points, so neighbouring parts of a profile need not
    // add the arc's end points again.
    for (int i = 0; i <= steps; ++i) {
        double a = (a0 + (a1 - a0) * i / steps) * kDeg;
        out.push_back({c.x + r * fcos(a), c.y + r * fsin(a)});
    }
}

BuiltShape cylinder(float radius, float height, float bevel, int sides, int steps, float longest) {
    // The bevel may not pass the axis or the middle of the height: with radius 0.5, height 0.06
    // and bevel 0.05 it becomes 0.03. The profile then runs from the bottom centre, up the side,
    // to the top centre, so lathe makes the two flat caps as well.
    bevel = std::min({bevel, radius, height * 0.5f});
    float h = height * 0.5f;
    std::vector<V2> prof{{0, -h}};
    if (bevel > 0) {
        arc(prof, {radius - bevel, -h + bevel}, bevel, -90, 0, steps);
        arc(prof, {radius - bevel, h - bevel}, bevel, 0, 90, steps);
    } else {
        prof.push_back({radius, -h});
        prof.push_back({radius, h});
    }
    prof.push_back({0, h});
    return lathe(prof, sides, longest);
}

BuiltShape rounded_box(Vec3 size, float radius, int steps, int middle) {
    Vec3 h = size * 0.5f;
    // At most half the shortest side, so that `inner` below has no negative side; clamping to an
    // interval whose ends are swapped would be undefined.
    radius = std::clamp(radius, 0.f, std::min({h.x, h.y, h.z}));
    // Grid lines along an axis: the corner band in steps, one span across the flat middle.
    auto lines = [&](float half) {
        std::vector<float> v;
        for (int i = 0; i <= steps; ++i) v.push_back(-half + radius * float(i) / float(steps));
        for (int i = 1; i < middle; ++i) v.push_back(-half + radius + 2 * (half - radius) * float(i) / float(middle));
        for (int i = steps; i >= 0; --i) v.push_back(half - radius * float(i) / float(steps));
        // Coinciding lines would make rows of triangles with no area. With radius 0 the steps + 1
        // lines of a corner band all fall on the edge, and with radius equal to half the side the
        // flat middle shrinks to one line. The list is in rising order, so equal values are
        // neighbours and unique finds them.
        v.erase(std::unique(v.begin(), v.end()), v.end());
        return v;
    };
    std::array<std::vector<float>, 3> grid{lines(h.x), lines(h.y), lines(h.z)};
    // The core box left after shrinking by the radius. The surface is the set of points at
    // distance `radius` from it, which is how each grid point is placed below.
    Vec3 inner{h.x - radius, h.y - radius, h.z - radius};
    Builder b;
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {1.f, -1.f}) {
            int ua = (axis + 1) % 3, va = (axis + 2) % 3;
            const auto &us = grid[size_t(ua)], &vs = grid[size_t(va)];
            std::vector<std::vector<uint32_t>> rows;
            for (size_t j = 0; j < vs.size(); ++j) {
                std::vector<uint32_t> row;
                for (size_t i = 0; i < us.size(); ++i) {
                    float q[3];
                    // Reads the vector as an array indexed by axis, which relies on x, y and z
                    // lying next to each other in that order inside Vec3.
                    q[axis] = sign * (&h.x)[axis];
                    q[ua] = us[i];
                    q[va] = vs[j];
                    Vec3 p{q[0], q[1], q[2]};
                    // The nearest core point. For a unit box with radius 0.1 the corner (0.5, 0.5,
                    // 0.5) has c = (0.4, 0.4, 0.4), its normal is about (0.577, 0.577, 0.577), and
                    // the vertex lands at about 0.458 on each axis.
                    Vec3 c{std::clamp(p.x, -inner.x, inner.x), std::clamp(p.y, -inner.y, inner.y),
                           std::clamp(p.z, -inner.z, inner.z)};
                    Vec3 d = p - c;
                    Vec3 n = radius > 0 && d.length() > 0 ? d.normalized() : Vec3{};
                    // With radius 0 the core is the whole box, so d is zero and the face's own
                    // axis serves as the normal. That gives hard edges.
                    if (n == Vec3{}) (&n.x)[axis] = sign;
                    Vec3 pos = radius > 0 ? c + n * radius : p;
                    // Taken from the flat grid before rounding, so each of the six faces spans the
                    // texture from 0 to 1 by itself.
                    float u = (us[i] + (&h.x)[ua]) / (2 * (&h.x)[ua]), v = (vs[j] + (&h.x)[va]) / (2 * (&h.x)[va]);
                    row.push_back(b.add(pos, n, {u, v}));
                }
                rows.push_back(std::move(row));
            }
            b.bands(rows);
        }
    return std::move(b.s);
}

// ---- extrusion ----

std::vector<V2> preset_outline(const std::string& name, int points, float inner, bool& known) {
    // The name is looked up only here: an unknown one returns an empty outline with `known` false,
    // and build turns that into the message. The presets do not all run in the same direction;
    // extrude sorts that out.
    std::vector<V2> out;
    known = true;
    if (name == "circle") {
        for (int i = 0; i < 48; ++i) out.push_back({0.5f * fcos(2 * kPi * i / 48), 0.5f * fsin(2 * kPi * i / 48)});
    } else if (name == "star") {
        for (int i = 0; i < 2 * points; ++i) {
            double a = kPi / 2 + kPi * i / points;
            // `inner` is a share of the outer radius. Five points with inner 0.45 make ten corners
            // whose radii alternate between 0.5 and 0.225, starting with a tip at the top.
            float r = i % 2 ? 0.5f * inner : 0.5f;
            out.push_back({r * fcos(a), r * fsin(a)});
        }
    } else if (name == "heart") {
        // The classic parametric heart, scaled into a unit box.
        for (int i = 0; i < 64; ++i) {
            double t = 2 * kPi * i / 64;
            double s = det_sin(t);
            double x = 16 * s * s * s;
            double y = 13 * det_cos(t) - 5 * det_cos(2 * t) - 2 * det_cos(3 * t) - det_cos(4 * t);
            // x reaches 16 either way, so dividing by 34 makes the heart about 0.94 wide. Adding 2
            // to y shifts the curve up towards the middle of the box.
            out.push_back({float(x / 34), float((y + 2) / 34)});
        }
    } else if (name == "leaf") {
        for (int i = 0; i < 48; ++i) {
            double t = 2 * kPi * i / 48;
            double s = det_sin(t);
            // The factor 1 - 0.3 cos t makes the half above y = 0 wider than the half below: 1.15
            // at y = 0.25 against 0.85 at y = -0.25.
            out.push_back({float(0.28 * s * (1 - 0.3 * det_cos(t))), float(-0.5 * det_cos(t))});
        }
    } else if (name == "slice") {
        // A bread slice: square-ish bottom, a domed top with two shoulders.
        std::vector<V2> c{{-0.4f, -0.5f}, {0.4f, -0.5f}, {0.45f, -0.45f}, {0.45f, 0.15f},
                          {0.5f, 0.3f},   {0.4f, 0.47f}, {0.15f, 0.52f},  {-0.15f, 0.52f},
                          {-0.4f, 0.47f}, {-0.5f, 0.3f}, {-0.45f, 0.15f}, {-0.45f, -0.45f}};
        out = smooth_polyline(c, 2, true);
    } else {
        known = false;
    }
    return out;
}

// Positive for a counter-clockwise outline. An empty list gives 0, because the loop does not run
// and the wrapped value of j is not used.
float signed_area(const std::vector<V2>& p) {
    float a = 0;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) a += cross2(p[j], p[i]);
    return a * 0.5f;
}

// Ear clipping of a simple counter-clockwise polygon: index triples into `p`.
std::vector<std::array<uint32_t, 3>> triangulate(const std::vector<V2>& p) {
    std::vector<std::array<uint32_t, 3>> out;
    std::vector<uint32_t> idx(p.size());
    for (uint32_t i = 0; i < idx.size(); ++i) idx[i] = i;
    size_t guard = 0;
    // Each pass removes one vertex, so a simple polygon of n points ends with n - 2 triangles. The
    // guard puts an upper bound on the passes whatever the input.
    while (idx.size() > 3 && guard++ < p.size() * p.size()) {
        bool clipped = false;
        for (size_t i = 0; i < idx.size(); ++i) {
            uint32_t a = idx[(i + idx.size() - 1) % idx.size()], b = idx[i], c = idx[(i + 1) % idx.size()];
            // A straight corner has a cross product of 0 and may be clipped. Its triangle has no
            // area, which is why extrude passes `keep` when it adds the cap triangles.
            if (cross2(p[b] - p[a], p[c] - p[b]) < 0) continue;  // reflex
            bool empty = true;
            for (uint32_t k : idx) {
                if (k == a || k == b || k == c) continue;
                // A point on the border of the candidate triangle counts as inside, so an ear that
                // touches another vertex waits until a different one has been cut.
                if (cross2(p[b] - p[a], p[k] - p[a]) >= 0 && cross2(p[c] - p[b], p[k] - p[b]) >= 0 &&
                    cross2(p[a] - p[c], p[k] - p[c]) >= 0) {
                    empty = false;
                    break;
                }
            }
            if (!empty) continue;
            out.push_back({a, b, c});
            idx.erase(idx.begin() + long(i));
            clipped = true;
            break;
        }
        if (!clipped) break;  // not simple: stop rather than loop
    }
    // The last three vertices are a triangle already. After an early stop more than three remain,
    // and only the triangles found so far are returned.
    if (idx.size() == 3) out.push_back({idx[0], idx[1], idx[2]});
    return out;
}

BuiltShape extrude(std::vector<V2> outline, float depth, float bevel, int steps) {
    // Both the outward normals and the ear clipping need a counter-clockwise outline, so a
    // clockwise one is turned round first.
    if (signed_area(outline) < 0) std::reverse(outline.begin(), outline.end());
    auto pp = profile_normals(outline, true, false);
    float minx = 1e9f, maxx = -1e9f, miny = 1e9f, maxy = -1e9f;
    for (V2 p : outline)
        minx = std::min(minx, p.x), maxx = std::max(maxx, p.x), miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
    // One scale for both directions, the longer side, so a picture on the caps keeps its
    // proportions. On the shorter side the coordinates stop before 1.
    float span = std::max(maxx - minx, maxy - miny);
    bevel = std::clamp(bevel, 0.f, depth * 0.5f);
    // Where each outline point moves inwards at full bevel: along the mitre of its two edges.
    std::vector<V2> mitre(pp.size());
    // Sharp corners stand twice in pp, so its indices do not match the outline's. The outline
    // point is found again by exact comparison, which works because profile_normals copies the
    // points unchanged.
    for (size_t i = 0; i < pp.size(); ++i) {
        size_t k = 0;
        while (k < outline.size() && !(outline[k].x == pp[i].p.x && outline[k].y == pp[i].p.y)) ++k;
        size_t n = outline.size();
        V2 a = norm2(outline[k] - outline[(k + n - 1) % n]), b = norm2(outline[(k + 1) % n] - outline[k]);
        V2 na{a.y, -a.x}, nb{b.y, -b.x}, m = norm2(na + nb);
        // d is the cosine of half the turn at the corner. Moving 1 / d along the bisector moves
        // both edges inwards by exactly 1: at a right angle d is 0.707 and the length 1.414. Very
        // sharp tips would shoot far inwards, so the length stops at 4.
        float d = dot2(m, na);
        mitre[i] = m * (d > 0.25f ? 1 / d : 4.f);
    }
    Builder b;
    float h = depth * 0.5f;
    auto uv_of = [&](V2 p) { return Vec2f{(p.x - minx) / span, (p.y - miny) / span}; };
    std::vector<std::vector<uint32_t>> rings;
    // Bevel angle 0 is the cap's edge, 90 degrees the straight side; front (-z) then back (+z).
    std::vector<std::pair<float, float>> stations;  // (inset, z) with theta in the normal
    std::vector<float> thetas;
    for (int side = 0; side < 2; ++side)
        for (int s = 0; s <= (bevel > 0 ? steps : 0); ++s) {
            // The angle runs 0 to 90 degrees at the front and 90 back to 0 behind, so the stations
            // go steadily from -z to +z and neighbouring rings can be joined. Three bevel steps
            // make eight rings; without a bevel there are just two, at 90 degrees.
            int k = side == 0 ? s : (bevel > 0 ? steps : 0) - s;
            double th = bevel > 0 ? 90.0 * k / steps : 90.0;
            // At 0 degrees the ring is moved in by the whole bevel and lies on the cap's plane; at
            // 90 it is on the outline, one bevel away from the cap.
            float inset = bevel * (1 - fsin(th * kDeg)), dz = bevel * (1 - fcos(th * kDeg));
            stations.push_back({inset, side == 0 ? -h + dz : h - dz});
            thetas.push_back(float(th));
        }
    for (size_t s = 0; s < stations.size(); ++s) {
        std::vector<uint32_t> ring;
        float th = thetas[s] * float(kDeg);
        // The normal turns with the bevel, from straight along z at the cap's edge to the
        // outline's own normal on the side, so the rounding shades smoothly.
        float sn = fsin(th), cs = fcos(th), zsign = stations[s].second < 0 ? -1.f : 1.f;
        // One step past the end, back to the first point, closes the ring. That copy has u = 1, so
        // the texture does not run backwards across the last face.
        for (size_t i = 0; i <= pp.size(); ++i) {
            const ProfilePoint& q = pp[i % pp.size()];
            V2 p = q.p - mitre[i % pp.size()] * stations[s].first;
            Vec3 n{q.n.x * sn, q.n.y * sn, zsign * cs};
            ring.push_back(b.add({p.x, p.y, stations[s].second}, n,
                                 {i == pp.size() ? 1.f : q.v, float(s) / float(stations.size() - 1)}));
        }
        rings.push_back(std::move(ring));
    }
    b.bands(rings);
    // Caps: the outline moved in by the full bevel.
    std::vector<V2> inset;
    for (size_t i = 0; i < outline.size(); ++i) {
        size_t k = 0;
        while (k < pp.size() && !(pp[k].p.x == outline[i].x && pp[k].p.y == outline[i].y)) ++k;
        // The same mitre that shaped the bevel's innermost ring, so the cap's border meets that
        // ring. Any of a sharp corner's two entries would do, as the mitre depends only on the
        // outline point.
        inset.push_back(outline[i] - mitre[k] * bevel);
    }
    // The outline is simple where a sharp tip's inset may cross itself: cut the outline, use its triangles.
    auto tris = triangulate(outline);
    for (float z : {-h, h}) {
        std::vector<uint32_t> ids;
        // The caps get vertices of their own because their UVs follow the flat outline instead of
        // the way round it. The same triangles serve both caps: tri turns them to agree with the
        // normal of each side.
        for (V2 p : inset) ids.push_back(b.add({p.x, p.y, z}, {0, 0, z < 0 ? -1.f : 1.f}, uv_of(p)));
        for (auto& t : tris) b.tri(ids[t[0]], ids[t[1]], ids[t[2]], true);
    }
    return std::move(b.s);
}

// ---- tube ----

std::vector<Vec3> catmull_rom(const std::vector<Vec3>& p, int per_span) {
    if (p.size() < 3 || per_span <= 1) return p;
    std::vector<Vec3> out;
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        // At the ends the missing neighbour is replaced by the end point itself. The curve passes
        // through all the given points, as t = 0 gives p1; four points with per_span 6 become 19.
        Vec3 p0 = p[i ? i - 1 : 0], p1 = p[i], p2 = p[i + 1], p3 = p[i + 2 < p.size() ? i + 2 : i + 1];
        for (int k = 0; k < per_span; ++k) {
            float t = float(k) / float(per_span), t2 = t * t, t3 = t2 * t;
            out.push_back(
                (p1 * 2 + (p2 - p0) * t + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * t2 + (p1 * 3 - p0 - p2 * 3 + p3) * t3) *
                0.5f);
        }
    }
    out.push_back(p.back());
    return out;
}

// The path needs at least one point and `radii` at least one entry; build guarantees both. A
// single radius serves the whole tube, because the lookups below clamp to the last entry.
BuiltShape tube(std::vector<Vec3> path, std::vector<float> radii, int sides, int smooth, bool caps) {
    // Radii follow the path's points; smoothing interpolates them as it does the points.
    size_t authored = path.size();
    path = catmull_rom(path, smooth);
    std::vector<float> r(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        // Maps a smoothed point back to the authored ones. With 4 points smoothed to 19, point 9
        // gives t = 1.5, so its radius is halfway between those of points 1 and 2.
        float t = path.size() > 1 ? float(i) * float(authored - 1) / float(path.size() - 1) : 0;
        size_t a = std::min(size_t(t), authored - 1), c = std::min(a + 1, authored - 1);
        float f = t - float(a);
        float ra = radii[std::min(a, radii.size() - 1)], rc = radii[std::min(c, radii.size() - 1)];
        r[i] = ra + (rc - ra) * f;
    }
    size_t n = path.size();
    std::vector<Vec3> tan(n);
    // The direction between both neighbours, or along the single edge at an end, so a ring at a
    // bend stands evenly between the two runs.
    for (size_t i = 0; i < n; ++i) tan[i] = (path[std::min(i + 1, n - 1)] - path[i ? i - 1 : 0]).normalized();
    // Parallel transport: each frame is the last one turned as little as possible.
    Vec3 up = std::fabs(tan[0].y) < 0.9f ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    // The part of `up` at right angles to the tube. The choice of `up` above avoids one nearly
    // parallel to the first tangent, where this cross product would shrink to nothing.
    Vec3 nrm = cross(cross(tan[0], up), tan[0]).normalized();
    Builder b;
    std::vector<std::vector<uint32_t>> rings;
    float along = 0, total = 0;
    for (size_t i = 1; i < n; ++i) total += (path[i] - path[i - 1]).length();
    auto ring_at = [&](Vec3 c, Vec3 t, Vec3 nn, float radius, Vec3 shift_normal, float shift, float v) {
        Vec3 bn = cross(t, nn);
        std::vector<uint32_t> ring;
        for (int k = 0; k <= sides; ++k) {
            double a = 2 * kPi * double(k % sides) / sides;
            Vec3 d = nn * fcos(a) + bn * fsin(a);
            // On the body `shift` is 0 and the normal points straight out from the path. On a cap,
            // radius and shift are the cosine and sine parts of the tube's radius, so their sum is
            // the normal of a half sphere.
            Vec3 normal = (d * radius + shift_normal * shift).normalized();
            ring.push_back(b.add(c + d * radius, radius > 0 ? normal : shift_normal, {float(k) / float(sides), v}));
        }
        return ring;
    };
    const int cap_steps = 4;
    std::vector<std::vector<uint32_t>> start_cap;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) {
            along += (path[i] - path[i - 1]).length();
            Vec3 axis = cross(tan[i - 1], tan[i]);
            // Takes the part along the new tangent out of the old normal, so the frame follows the
            // bend without spinning about the tube. On a straight run the frame is left alone,
            // which avoids needless rounding.
            if (axis.length() > 1e-6f) nrm = (nrm - tan[i] * dot(nrm, tan[i])).normalized();
        }
        float v = total > 0 ? along / total : 0;
        if (i == 0 && caps)
            for (int s = cap_steps; s >= 1; --s) {
                // The start cap runs from the tip (90 degrees) towards the rim and the end cap the
                // other way, so all rings lie in order along the tube and `bands` can join them in
                // one pass. A cap reaches one radius beyond the end of the path.
                double a = 90.0 * s / cap_steps * kDeg;
                rings.push_back(ring_at(path[0] - tan[0] * (r[0] * fsin(a)), tan[0], nrm, r[0] * fcos(a), -tan[0],
                                        r[0] * fsin(a), 0));
            }
        rings.push_back(ring_at(path[i], tan[i], nrm, r[i], tan[i], 0, v));
        if (i + 1 == n && caps)
            for (int s = 1; s <= cap_steps; ++s) {
                double a = 90.0 * s / cap_steps * kDeg;
                rings.push_back(ring_at(path[i] + tan[i] * (r[i] * fsin(a)), tan[i], nrm, r[i] * fcos(a), tan[i],
                                        r[i] * fsin(a), 1));
            }
    }
    b.bands(rings);
    return std::move(b.s);
}

// ---- smooth blends of signed-distance primitives ----

struct Sdf {
    enum Kind { sphere, box, capsule, cylinder, torus, ellipsoid } kind = sphere;
    enum Op { add, subtract, intersect } op = add;
    // The meaning depends on `kind`: `size` holds full sides for a box or ellipsoid, size.y is a
    // cylinder's height, and size.x is the thickness radius of a torus whose ring has `radius`.
    // `to` is a capsule's other end, in the same space as `at`. `round` is read only by the box
    // and the cylinder.
    Vec3 at{}, size{1, 1, 1}, to{};
    float radius = 0.5f, round = 0, smooth = 0;

    // Below 0 inside, 0 on the surface, above 0 outside. Box, cylinder, torus and ellipsoid stand
    // along the axes, the cylinder and the torus turning about y.
    float eval(Vec3 p) const {
        Vec3 q = p - at;
        switch (kind) {
            case sphere: return q.length() - radius;
            case ellipsoid: {
                Vec3 r = size * 0.5f;
                Vec3 a{q.x / r.x, q.y / r.y, q.z / r.z}, b{a.x / r.x, a.y / r.y, a.z / r.z};
                float k0 = a.length(), k1 = b.length();
                // An estimate of the distance whose sign is exact, since k0 is 1 on the surface.
                // With size (2, 1, 1) the point (2, 0, 0) gives k0 = 2 and k1 = 2, so 1. At the
                // very centre k1 is 0 and the smallest half side is used.
                return k1 > 0 ? k0 * (k0 - 1) / k1 : -std::min({r.x, r.y, r.z});
            }
            case box: {
                Vec3 h = size * 0.5f;
                // The box is shrunk by `round` and the result is lowered by `round` again, so
                // rounding the edges leaves the overall size alone. For a unit box with round 0.1,
                // the point (0.6, 0, 0) gives d.x = 0.2 and a distance of 0.1.
                Vec3 d{std::fabs(q.x) - h.x + round, std::fabs(q.y) - h.y + round, std::fabs(q.z) - h.z + round};
                Vec3 o{std::max(d.x, 0.f), std::max(d.y, 0.f), std::max(d.z, 0.f)};
                return o.length() + std::min(std::max({d.x, d.y, d.z}), 0.f) - round;
            }
            case capsule: {
                Vec3 ba = to - at;
                // The nearest spot on the segment, as a share of its length. If both ends coincide
                // the lower limit avoids 0 / 0, the share is 0, and the capsule acts as a sphere.
                float hh = std::clamp(dot(q, ba) / std::max(dot(ba, ba), 1e-12f), 0.f, 1.f);
                return (q - ba * hh).length() - radius;
            }
            case cylinder: {
                // The box formula again, in two dimensions: distance from the axis and height
                // above the middle.
                float dx = std::sqrt(q.x * q.x + q.z * q.z) - radius + round,
                      dy = std::fabs(q.y) - size.y * 0.5f + round;
                float ox = std::max(dx, 0.f), oy = std::max(dy, 0.f);
                return std::sqrt(ox * ox + oy * oy) + std::min(std::max(dx, dy), 0.f) - round;
            }
            case torus: {
                float ring = std::sqrt(q.x * q.x + q.z * q.z) - radius;
                return std::sqrt(ring * ring + q.y * q.y) - size.x;
            }
        }
        return 1;
    }
    // A box that holds the primitive.
    void bounds(Vec3& lo, Vec3& hi) const {
        // `round` needs no extra room because it stays within the given size. The capsule returns
        // early, as it is not centred on `at`.
        Vec3 e;
        switch (kind) {
            case sphere: e = {radius, radius, radius}; break;
            case ellipsoid:
            case box: e = size * 0.5f; break;
            case cylinder: e = {radius, size.y * 0.5f, radius}; break;
            case torus: e = {radius + size.x, size.x, radius + size.x}; break;
            case capsule: {
                Vec3 a = at, c = to;
                lo = {std::min(a.x, c.x) - radius, std::min(a.y, c.y) - radius, std::min(a.z, c.z) - radius};
                hi = {std::max(a.x, c.x) + radius, std::max(a.y, c.y) + radius, std::max(a.z, c.z) + radius};
                return;
            }
        }
        lo = at - e;
        hi = at + e;
    }
};

// A blend's texture coordinates: spherical about its middle.
Vec2f sphere_uv(Vec3 p, Vec3 mid) {
    // u goes round the y axis and jumps between 1 and 0 on the -x side; v rises from 0 below to 1
    // above. simplify_blend refuses faces that would reach across that jump.
    Vec3 d = (p - mid).normalized();
    return {float((det_atan2(d.z, d.x) + kPi) / (2 * kPi)), d.y * 0.5f + 0.5f};
}

float smin(float a, float b, float k) {
    if (k <= 0) return std::min(a, b);
    // Where a and b differ by k or more this is the plain minimum. Where they are equal it is
    // lower by k / 4: a = b = 0.1 with k = 0.2 gives 0.05, the fillet that swells a joint.
    // mesh_blend pads its grid by `smooth` for this reason.
    float h = std::clamp(0.5f + 0.5f * (b - a) / k, 0.f, 1.f);
    return b + (a - b) * h - k * h * (1 - h);
}

float blend_eval(const std::vector<Sdf>& items, Vec3 p) {
    // Needs at least one item and does not look at the first one's `op`; read_blend insists that
    // it adds. Later items act on the result so far, so their order matters: a hole cut early can
    // be filled by a shape added after it.
    float d = items[0].eval(p);
    for (size_t i = 1; i < items.size(); ++i) {
        const Sdf& s = items[i];
        float e = s.eval(p);
        if (s.op == Sdf::add)
            d = smin(d, e, s.smooth);
        else if (s.op == Sdf::subtract)
            d = -smin(-d, e, s.smooth);
        else
            d = -smin(-d, -e, s.smooth);
    }
    return d;
}

// The gradient from four samples on a tetrahedron round p.
Vec3 blend_normal(const std::vector<Sdf>& items, Vec3 p, float h) {
    // Four samples instead of the six of central differences. Each component adds the two samples
    // on its positive side and takes away the two on its negative side. The distance grows
    // outwards, so the normal points out.
    float a = blend_eval(items, p + Vec3{h, -h, -h}), b = blend_eval(items, p + Vec3{-h, -h, h}),
          c = blend_eval(items, p + Vec3{-h, h, -h}), d = blend_eval(items, p + Vec3{h, h, h});
    return Vec3{a - b - c + d, -a - b + c + d, -a + b - c + d}.normalized();
}

// Marching tetrahedra: each grid cell is cut into six tetrahedra round its main diagonal, and the
// surface crosses their edges where the distance changes sign. Crossings are shared by edge.
void simplify_blend(const std::vector<Sdf>& items, BuiltShape& s, float tolerance, float cell, Vec3 mid);

// How far a merged blend surface may move, as a share of the blend's largest side: under a
// pixel for a blend a screen high.
constexpr float kBlendTolerance = 0.0015f;

BuiltShape mesh_blend(const std::vector<Sdf>& items, int resolution, bool merge) {
    Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    float pad = 0;
    for (const Sdf& s : items) {
        pad = std::max(pad, s.smooth);
        // Subtracting and intersecting can only take material away, so just the adding items set
        // the box. Every item's `smooth` still counts for the padding.
        if (s.op != Sdf::add) continue;
        Vec3 a, c;
        s.bounds(a, c);
        lo = {std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z)};
        hi = {std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)};
    }
    Vec3 ext = hi - lo;
    // Cells are cubes sized from the longest side, so a thin blend gets few cells across. A side
    // of 1 at resolution 32 gives cells of 0.03125; without smoothing the padding adds two cells
    // at each end, 36 in all, and keeps the surface off the grid's border.
    float cell = std::max({ext.x, ext.y, ext.z}) / float(resolution);
    pad += 2 * cell;
    lo = lo - Vec3{pad, pad, pad};
    hi = hi + Vec3{pad, pad, pad};
    int nx = int(std::ceil((hi.x - lo.x) / cell)), ny = int(std::ceil((hi.y - lo.y) / cell)),
        nz = int(std::ceil((hi.z - lo.z) / cell));
    auto corner = [&](int x, int y, int z) { return lo + Vec3{float(x) * cell, float(y) * cell, float(z) * cell}; };
    auto id = [&](int x, int y, int z) {
        return (size_t(z) * size_t(ny + 1) + size_t(y)) * size_t(nx + 1) + size_t(x);
    };
    std::vector<float> f(size_t(nx + 1) * size_t(ny + 1) * size_t(nz + 1));
    // A coarse pass first: a distance is at most the distance to the surface, so a point whose
    // coarse neighbour lies farther than the two are apart (plus a cell's diagonal) keeps that
    // neighbour's value; only its sign is ever read, since no edge through it crosses the surface.
    constexpr int kStride = 4;
    // Integer division rounds down, so a point reads the coarse sample at or below it on each
    // axis.
    auto cid = [&](int x, int y, int z) {
        return (size_t(z / kStride) * size_t(ny / kStride + 1) + size_t(y / kStride)) * size_t(nx / kStride + 1) +
               size_t(x / kStride);
    };
    std::vector<float> coarse(size_t(nx / kStride + 1) * size_t(ny / kStride + 1) * size_t(nz / kStride + 1));
    for (int z = 0; z <= nz; z += kStride)
        for (int y = 0; y <= ny; y += kStride)
            for (int x = 0; x <= nx; x += kStride) coarse[cid(x, y, z)] = blend_eval(items, corner(x, y, z));
    // A point lies at most 3 cells from its coarse sample along each axis, about 5.2 cells in a
    // straight line. The reach of about 10.4 cells leaves a wide margin above that. Raising
    // kStride widens it in step.
    const float reach = float(kStride + 2) * 1.7320508f * cell;
    for (int z = 0; z <= nz; ++z)
        for (int y = 0; y <= ny; ++y)
            for (int x = 0; x <= nx; ++x) {
                float c = coarse[cid(x, y, z)];
                f[id(x, y, z)] = std::fabs(c) > reach ? c : blend_eval(items, corner(x, y, z));
            }

    Builder b;
    std::unordered_map<uint64_t, uint32_t> crossing;
    Vec3 mid = (lo + hi) * 0.5f;
    auto vertex = [&](size_t a, size_t c, Vec3 pa, Vec3 pc) {
        // The lower corner number goes in the upper half, so the edge has one key whichever end is
        // named first. Both numbers must fit in 32 bits.
        uint64_t key = a < c ? (uint64_t(a) << 32) | c : (uint64_t(c) << 32) | a;
        auto [it, fresh] = crossing.try_emplace(key, 0);
        if (fresh) {
            // Where the straight line between the two values crosses 0: -0.1 and 0.3 give t =
            // 0.25. One end is below 0 and the other is not, so the difference cannot be 0.
            float t = f[a] / (f[a] - f[c]);
            Vec3 p = pa + (pc - pa) * t;
            Vec3 n = blend_normal(items, p, cell * 0.25f);
            it->second = b.add(p, n, sphere_uv(p, mid));
        }
        return it->second;
    };
    // All six tetrahedra contain corners 0 and 6. This cut puts matching diagonals on opposite
    // faces of the cube, so neighbouring cells split their common face alike and the surface has
    // no cracks. Changing a row of kTet alone would break that.
    static constexpr int kCube[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                        {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    static constexpr int kTet[6][4] = {{0, 5, 1, 6}, {0, 1, 2, 6}, {0, 2, 3, 6},
                                       {0, 3, 7, 6}, {0, 7, 4, 6}, {0, 4, 5, 6}};
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                size_t ids[8];
                Vec3 ps[8];
                bool in = false, out = false;
                for (int k = 0; k < 8; ++k) {
                    ids[k] = id(x + kCube[k][0], y + kCube[k][1], z + kCube[k][2]);
                    ps[k] = corner(x + kCube[k][0], y + kCube[k][1], z + kCube[k][2]);
                    (f[ids[k]] < 0 ? in : out) = true;
                }
                // No sign change among the eight corners means no surface in this cell. A value of
                // exactly 0 counts as outside, here and in the split below.
                if (!in || !out) continue;
                for (const auto& t : kTet) {
                    int inside[4], outside[4], ni = 0, no = 0;
                    for (int k : t) (f[ids[k]] < 0 ? inside[ni++] : outside[no++]) = k;
                    auto v = [&](int a, int c) { return vertex(ids[a], ids[c], ps[a], ps[c]); };
                    // Crossings are made in a fixed order (not as arguments, whose order each
                    // compiler picks), so vertex numbers, and what the merging does with them,
                    // are the same in every build.
                    if (ni == 1) {
                        // One corner alone on its side is cut off by a single triangle. The case
                        // of three inside is the same with the sides exchanged, and tri finds the
                        // winding from the normals in both.
                        uint32_t p = v(inside[0], outside[0]), q = v(inside[0], outside[1]),
                                 w = v(inside[0], outside[2]);
                        b.tri(p, q, w);
                    } else if (ni == 3) {
                        uint32_t p = v(outside[0], inside[0]), q = v(outside[0], inside[1]),
                                 w = v(outside[0], inside[2]);
                        b.tri(p, q, w);
                    } else if (ni == 2) {
                        // The four crossings are taken in an order where neighbours share a corner
                        // of the tetrahedron, so they go round the quad's outline instead of
                        // crossing over it.
                        uint32_t a = v(inside[0], outside[0]), c = v(inside[0], outside[1]),
                                 d = v(inside[1], outside[1]), e = v(inside[1], outside[0]);
                        b.quad(a, c, d, e);
                    }
                }
            }
    // `ext` is the size before padding, so the tolerance follows the shape itself: 0.0015 for a
    // blend 1 across. `mid` must be the one the vertices used, or moved vertices would get UVs
    // from another mapping.
    if (merge) simplify_blend(items, b.s, kBlendTolerance * std::max({ext.x, ext.y, ext.z}), cell, mid);
    return std::move(b.s);
}

// Quadric edge collapse of a marched blend: the grid cuts even a flat side into many slivers,
// so edges merge while the surface moves less than `tolerance` (a mean distance in mesh units),
// each merged point set back onto the field with its normal and UV from it. A collapse that would
// flip a face or pinch the surface is refused. Order is by cost, then by vertex number, so the
// result is the same everywhere.
void simplify_blend(const std::vector<Sdf>& items, BuiltShape& s, float tolerance, float cell, Vec3 mid) {
    constexpr float kCrease = 0.94f;  // about 20 degrees
    TriMesh& m = s.mesh;
    // Where the surface passes exactly through grid corners, crossings of different edges land
    // on one point: join them, and drop the faces that closes, or the joins read as open edges.
    {
        std::unordered_map<uint64_t, uint32_t> first;
        std::vector<uint32_t> to(m.positions.size());
        for (uint32_t i = 0; i < m.positions.size(); ++i) {
            Vec3 p = m.positions[i] + Vec3{0, 0, 0};  // -0 as 0
            uint32_t bits[3];
            // The bits are hashed, so only exactly equal positions are joined. Copying this way
            // takes the first twelve bytes of the vector as its three floats.
            std::memcpy(bits, &p, sizeof bits);
            uint64_t key = (uint64_t(bits[0]) * 0x9e3779b97f4a7c15ull) ^ (uint64_t(bits[1]) << 21) ^
                           (uint64_t(bits[2]) * 0xc2b2ae3d27d4eb4full);
            auto [it, fresh] = first.try_emplace(key, i);
            // A clash of different points under one key keeps both apart.
            to[i] = fresh || !(m.positions[it->second] == m.positions[i]) ? i : it->second;
        }
        std::vector<uint32_t> kept;
        kept.reserve(m.indices.size());
        for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
            uint32_t a = to[m.indices[t]], b = to[m.indices[t + 1]], c = to[m.indices[t + 2]];
            // Two corners joined into one leave a face with no area, which would also confuse the
            // count of faces on an edge further down.
            if (a != b && b != c && a != c) kept.insert(kept.end(), {a, b, c});
        }
        m.indices = std::move(kept);
    }
    const size_t nv = m.positions.size(), nt = m.indices.size() / 3;
    // Too few faces to be worth merging. The joined indices stay in place and vertices that no
    // face uses any more remain in the arrays.
    if (nt < 16) return;
    struct Quadric {
        // The ten different entries of a symmetric 4 x 4 matrix. They hold a sum of squared plane
        // distances weighted by face area, so two sums can be merged by adding entries. `area`
        // keeps the total weight, by which `place` divides. Doubles are used because large terms
        // cancel in `error`.
        double q[10]{}, area = 0;
        void add_plane(Vec3 n, double d, double w) {
            double a = n.x, b = n.y, c = n.z;
            double v[10] = {a * a, a * b, a * c, a * d, b * b, b * c, b * d, c * c, c * d, d * d};
            for (int i = 0; i < 10; ++i) q[i] += v[i] * w;
            area += w;
        }
        void operator+=(const Quadric& o) {
            for (int i = 0; i < 10; ++i) q[i] += o.q[i];
            area += o.area;
        }
        double error(Vec3 p) const {
            double x = p.x, y = p.y, z = p.z;
            return q[0] * x * x + 2 * q[1] * x * y + 2 * q[2] * x * z + 2 * q[3] * x + q[4] * y * y + 2 * q[5] * y * z +
                   2 * q[6] * y + q[7] * z * z + 2 * q[8] * z + q[9];
        }
    };
    std::vector<Vec3>& P = m.positions;
    std::vector<Vec3>& N = m.normals;
    std::vector<Vec2f>& UVs = s.uvs;
    constexpr float kUvSpan = 0.12f;
    std::vector<uint32_t>& I = m.indices;
    std::vector<bool> dead_tri(nt, false), dead_vert(nv, false), locked(nv, false);
    std::vector<std::vector<uint32_t>> around(nv);
    std::vector<Quadric> Q(nv);
    auto face = [&](size_t t) { return cross(P[I[t * 3 + 1]] - P[I[t * 3]], P[I[t * 3 + 2]] - P[I[t * 3]]); };
    for (size_t t = 0; t < nt; ++t) {
        Vec3 f = face(t);
        float len = f.length();
        for (int k = 0; k < 3; ++k) around[I[t * 3 + k]].push_back(uint32_t(t));
        // A face with no area has no plane to add. It is still listed in `around`, because it
        // counts as a neighbour and as a user of its edges.
        if (!(len > 0)) continue;
        Vec3 n = f / len;
        double d = -double(dot(n, P[I[t * 3]]));
        // The cross product's length is twice the area, hence the half: big faces hold their plane
        // more firmly than slivers do.
        for (int k = 0; k < 3; ++k) Q[I[t * 3 + k]].add_plane(n, d, 0.5 * len);
    }
    // An edge not shared by exactly two faces marks an open or pinched spot: its ends stay put.
    {
        std::unordered_map<uint64_t, int> uses;
        uses.reserve(nt * 3);
        for (size_t t = 0; t < nt; ++t)
            for (int k = 0; k < 3; ++k) {
                uint64_t a = I[t * 3 + k], b = I[t * 3 + (k + 1) % 3];
                // Direction is ignored by putting the lower vertex number first, so the two faces
                // that meet at an edge raise the same counter.
                ++uses[a < b ? a << 32 | b : b << 32 | a];
            }
        for (auto& [e, n] : uses)
            if (n != 2) locked[e >> 32] = locked[e & 0xffffffffu] = true;
    }
    // Counts how often a vertex has moved. A heap entry notes the stamps of both ends and is out
    // of date once either differs, which saves searching the heap for entries to remove.
    std::vector<uint32_t> stamp(nv, 0);
    struct Entry {
        double cost;
        uint32_t a, b, sa, sb;
        bool operator<(const Entry& o) const {  // the heap's top is the cheapest
            // Ties in cost fall to the vertex numbers, so the order of collapses does not depend
            // on how the library arranges its heap.
            if (cost != o.cost) return cost > o.cost;
            if (a != o.a) return a > o.a;
            return b > o.b;
        }
    };
    auto place = [&](uint32_t a, uint32_t b, double& cost) {
        Quadric q = Q[a];
        q += Q[b];
        Vec3 mid_point = (P[a] + P[b]) * 0.5f;
        // Only the middle and the two ends are tried, which needs no matrix to be solved, so flat
        // areas with many equally good points are no special case.
        Vec3 best = mid_point;
        cost = q.error(mid_point);
        for (Vec3 c : {P[a], P[b]})
            if (double e = q.error(c); e < cost) cost = e, best = c;
        // Dividing by the weight gives a mean squared distance, which is why push_edges compares
        // it with the tolerance squared. Rounding can push the sum slightly below 0, so it is
        // lifted to 0 first.
        cost = std::max(cost, 0.0) / std::max(q.area, 1e-30);
        return best;
    };
    std::vector<Entry> heap;
    std::vector<uint32_t> na, nb, ring;
    auto neighbours = [&](uint32_t v, std::vector<uint32_t>& out) {
        out.clear();
        for (uint32_t t : around[v])
            for (int k = 0; k < 3; ++k)
                if (I[t * 3 + k] != v) out.push_back(I[t * 3 + k]);
        // Sorted without repeats, because the count of common neighbours below walks two such
        // lists side by side.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    };
    // Each edge once: from its lower end at the start, from the moved point after a collapse.
    auto push_edges = [&](uint32_t v, bool all) {
        if (locked[v]) return;
        neighbours(v, ring);
        for (uint32_t o : ring) {
            // Edges the loop below would refuse anyway are left out of the heap.
            if (locked[o] || (!all && o < v) || dot(N[v], N[o]) < kCrease) continue;
            // The lower number is `a`, and in a collapse `a` survives while `b` disappears.
            // `place` is called with the same order later, so both calls give the same point.
            uint32_t a = std::min(v, o), b = std::max(v, o);
            double cost;
            place(a, b, cost);
            if (cost > double(tolerance) * tolerance) continue;
            heap.push_back({cost, a, b, stamp[a], stamp[b]});
            std::push_heap(heap.begin(), heap.end());
        }
    };
    for (uint32_t v = 0; v < nv; ++v) push_edges(v, false);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end());
        Entry e = heap.back();
        heap.pop_back();
        uint32_t a = e.a, b = e.b;
        // Skips entries made before an end moved or vanished. The vertex that moved has had its
        // edges pushed again with the new stamp, so nothing is lost.
        if (dead_vert[a] || dead_vert[b] || stamp[a] != e.sa || stamp[b] != e.sb) continue;
        // Across a crease (a carved hole's rim, a hard union) the field's normal jumps: keep it.
        if (dot(N[a], N[b]) < kCrease) continue;
        // Still an edge, with exactly two faces on it, whose ends share no other neighbour.
        int shared_faces = 0;
        for (uint32_t t : around[a])
            for (int k = 0; k < 3; ++k) shared_faces += I[t * 3 + k] == b;
        if (shared_faces != 2) continue;
        neighbours(a, na);
        neighbours(b, nb);
        // The two faces on the edge supply exactly two common neighbours; a third would mean that
        // the collapse folds two sheets together. After the merge the vertex has na + nb - 4
        // neighbours, so two ordinary vertices with 6 each make one with 8, and 12 is the limit.
        size_t common = 0;
        for (size_t i = 0, j = 0; i < na.size() && j < nb.size();)
            if (na[i] < nb[j])
                ++i;
            else if (nb[j] < na[i])
                ++j;
            else
                ++common, ++i, ++j;
        // Nor grows a fan of many thin faces, which shades badly and makes each later step slow.
        if (common != 2 || na.size() + nb.size() - 4 > 12) continue;
        double cost;
        Vec3 target = place(a, b, cost);
        // Tells whether the merged vertex may stand at `target` with this normal, by trying it in
        // the faces that would remain around a and b. It changes nothing, so a refusal leaves the
        // mesh as it was.
        auto fits = [&](Vec3 target, Vec3 normal) {
            if (dot(normal, N[a]) < kCrease || dot(normal, N[b]) < kCrease) return false;
            // The UV the vertex would have there. It is compared with the corners that stay put,
            // so long faces across the texture's seam are caught before they exist.
            Vec2f uv = sphere_uv(target, mid);
            for (uint32_t v : {a, b})
                for (uint32_t t : around[v]) {
                    uint32_t* tri = &I[t * 3];
                    if ((tri[0] == b || tri[1] == b || tri[2] == b) && (tri[0] == a || tri[1] == a || tri[2] == a))
                        continue;
                    Vec3 before = face(t);
                    Vec3 q[3] = {P[tri[0]], P[tri[1]], P[tri[2]]}, n = {};
                    for (int k = 0; k < 3; ++k) {
                        bool moved = tri[k] == a || tri[k] == b;
                        if (moved) q[k] = target;
                        // A face whose corners face apart shades a crease across all of it: such
                        // faces stay as small as the grid made them.
                        if (!moved && dot(N[tri[k]], normal) < kCrease) return false;
                        // Texture coordinates are linear across a face, the mapping is not: long
                        // faces would smear the pattern, and one across the seam would squeeze
                        // the whole texture into it.
                        if (!moved &&
                            (std::fabs(UVs[tri[k]].u - uv.u) > kUvSpan || std::fabs(UVs[tri[k]].v - uv.v) > kUvSpan))
                            return false;
                        n += moved ? normal : N[tri[k]];
                    }
                    // The face as it would be after the move. It is refused if it has no area, if
                    // it turns by more than 60 degrees (the 0.5 is that cosine), or if it faces
                    // against the sum of its corners' normals.
                    Vec3 after = cross(q[1] - q[0], q[2] - q[0]);
                    float la = after.length(), lb = before.length();
                    // Turned too far, or against its corners' normals (as the marched faces never are).
                    if (!(la > 0) || dot(after, before) < 0.5f * la * lb || !(dot(after, n) > 0)) return false;
                }
            return true;
        };
        // Checked first where the quadric put it (no field samples: most refusals end here), then
        // again once set back onto the surface, so a merged point on a curve does not cut inside.
        if (!fits(target, (N[a] + N[b]).normalized())) continue;
        // One step along the normal by the field's value there: above 0 moves inwards, below 0
        // outwards. The normal is then taken afresh, since the point has moved.
        target = target - blend_normal(items, target, cell * 0.25f) * blend_eval(items, target);
        Vec3 normal = blend_normal(items, target, cell * 0.25f);
        if (!fits(target, normal)) continue;
        // From here the collapse is certain and the mesh is changed. Faces that hold both ends
        // die; b's other faces are handed to a.
        for (uint32_t t : around[b]) {
            uint32_t* tri = &I[t * 3];
            if (tri[0] == a || tri[1] == a || tri[2] == a) {
                dead_tri[t] = true;
                for (int k = 0; k < 3; ++k) {
                    // The dead face leaves the lists of its other two corners. The list of b is
                    // the one being walked, so it is left alone here and cleared after the loop.
                    auto& list = around[tri[k]];
                    if (tri[k] != b) list.erase(std::find(list.begin(), list.end(), t));
                }
            } else {
                for (int k = 0; k < 3; ++k)
                    if (tri[k] == b) tri[k] = a;
                around[a].push_back(t);
            }
        }
        around[b].clear();
        dead_vert[b] = true;
        // The survivor keeps the planes of both, so its cost goes on measuring the distance from
        // the original surface and small moves cannot add up unseen.
        Q[a] += Q[b];
        P[a] = target;
        N[a] = normal;
        UVs[a] = sphere_uv(target, mid);
        // Must come before push_edges, which writes the current stamp into the new entries. Older
        // entries on `a` are out of date from this point.
        ++stamp[a];
        push_edges(a, true);
    }
    // Keep what is left, numbered in the old order.
    BuiltShape out;
    // UINT32_MAX means unused. The first loop marks the corners of living faces with 0, and the
    // second replaces each mark with the next free number in the old order, so vertices no face
    // uses drop out.
    std::vector<uint32_t> renumber(nv, UINT32_MAX);
    for (size_t t = 0; t < nt; ++t) {
        if (dead_tri[t]) continue;
        for (int k = 0; k < 3; ++k) {
            uint32_t& r = renumber[I[t * 3 + k]];
            if (r == UINT32_MAX) r = 0;
        }
    }
    for (uint32_t v = 0; v < nv; ++v) {
        if (renumber[v] == UINT32_MAX) continue;
        renumber[v] = uint32_t(out.mesh.positions.size());
        Vec3 p = P[v];
        out.mesh.positions.push_back(p);
        out.mesh.normals.push_back(N[v]);
        out.uvs.push_back(UVs[v]);
    }
    for (size_t t = 0; t < nt; ++t)
        if (!dead_tri[t])
            for (int k = 0; k < 3; ++k) out.mesh.indices.push_back(renumber[I[t * 3 + k]]);
    s = std::move(out);
}

std::string read_blend(Reader& r, std::vector<Sdf>& items) {
    auto it = r.j.find("items");
    if (it == r.j.end() || !it->is_array() || it->empty() || it->size() > 64) {
        r.fail("items", "expected a list of 1 to 64 primitives");
        return r.error;
    }
    for (size_t i = 0; i < it->size() && r.ok(); ++i) {
        // Shares r.error, so a problem in an item ends this loop through r.ok() and its path names
        // the item, as in "shape.items[3]".
        Reader e{(*it)[i], r.path + ".items[" + std::to_string(i) + "]", r.error};
        e.keys({"shape", "op", "at", "to", "size", "radius", "round", "smooth"});
        Sdf s;
        std::string kind = e.str("shape", "");
        static const std::map<std::string, Sdf::Kind> kKinds = {
            {"sphere", Sdf::sphere},     {"box", Sdf::box},     {"capsule", Sdf::capsule},
            {"cylinder", Sdf::cylinder}, {"torus", Sdf::torus}, {"ellipsoid", Sdf::ellipsoid}};
        auto k = kKinds.find(kind);
        if (k == kKinds.end()) {
            e.fail("shape", "expected one of sphere, box, capsule, cylinder, torus, ellipsoid");
            break;
        }
        s.kind = k->second;
        // "union" and "smooth_union" are the same operation. They differ only in the default for
        // `smooth`, 0 against 0.1, and an explicit value overrides either.
        std::string op = e.str("op", "union");
        if (op == "union" || op == "smooth_union")
            s.op = Sdf::add;
        else if (op == "subtract")
            s.op = Sdf::subtract;
        else if (op == "intersect")
            s.op = Sdf::intersect;
        else
            e.fail("op", "expected union, smooth_union, subtract or intersect");
        // blend_eval starts from the first primitive as it is, and mesh_blend needs at least one
        // adding item to size its grid.
        if (i == 0 && s.op != Sdf::add) e.fail("op", "the first primitive must add to the shape");
        s.at = e.vec3("at", {});
        s.to = e.vec3("to", s.at + Vec3{0, 1, 0});
        s.size = e.vec3("size", {1, 1, 1});
        // The ellipsoid divides by its half sides, so 0 may not get through, even for kinds that
        // do not read `size`.
        if (!(s.size.x > 0 && s.size.y > 0 && s.size.z > 0)) e.fail("size", "every side must be above 0");
        s.radius = e.num("radius", 0.5f, 0.0001f, 1000);
        s.round = e.num("round", 0, 0, 1000);
        s.smooth = e.num("smooth", op == "smooth_union" ? 0.1f : 0, 0, 1000);
        items.push_back(s);
    }
    return r.error;
}

// ---- deformers and targets ----

float hash3(int x, int y, int z, uint32_t seed) {
    // The casts to unsigned make negative cell numbers wrap in a defined way. A corner's value
    // depends only on its numbers and the seed, so the cells that share it agree.
    uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ uint32_t(z) * 0xcb1ab31fu ^ seed * 0x9e3779b9u;
    return unit_float(mix32(h)) * 2 - 1;
}

// Smooth value noise, -1..1.
float noise3(Vec3 p, uint32_t seed) {
    // Rounding down rather than towards 0 keeps cells even across the origin: -0.3 is in cell -1
    // at 0.7.
    float fx = std::floor(p.x), fy = std::floor(p.y), fz = std::floor(p.z);
    int x = int(fx), y = int(fy), z = int(fz);
    float tx = p.x - fx, ty = p.y - fy, tz = p.z - fz;
    // This curve is flat at both ends, so the slope does not jump where one cell passes into the
    // next.
    tx = tx * tx * (3 - 2 * tx), ty = ty * ty * (3 - 2 * ty), tz = tz * tz * (3 - 2 * tz);
    float c[2][2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) c[i][j][k] = hash3(x + i, y + j, z + k, seed);
    auto l = [](float a, float b, float t) { return a + (b - a) * t; };
    return l(l(l(c[0][0][0], c[1][0][0], tx), l(c[0][1][0], c[1][1][0], tx), ty),
             l(l(c[0][0][1], c[1][0][1], tx), l(c[0][1][1], c[1][1][1], tx), ty), tz);
}

void y_range(const TriMesh& m, float& lo, float& hi) {
    lo = 1e9f, hi = -1e9f;
    for (Vec3 p : m.positions) lo = std::min(lo, p.y), hi = std::max(hi, p.y);
    // A flat or empty mesh gets a height of 1, because bend, twist and taper divide by hi - lo.
    if (!(hi > lo)) hi = lo + 1;
}

std::string apply_deformers(const Json& list, const std::string& path, TriMesh& m) {
    std::string error;
    if (!list.is_array() || list.size() > 16) return path + ": expected a list of up to 16 deformers";
    // Deformers work in list order, each on the result of the one before, and the height is
    // measured anew each time. Twisting after a bend is therefore not the same as bending after a
    // twist.
    for (size_t i = 0; i < list.size() && error.empty(); ++i) {
        Reader r{list[i], path + "[" + std::to_string(i) + "]", error};
        // The same keys are allowed for all types, so an `angle` on a noise entry is accepted and
        // has no effect.
        r.keys({"type", "amount", "scale", "seed", "angle"});
        std::string type = r.str("type", "");
        float lo, hi;
        y_range(m, lo, hi);
        if (type == "noise") {
            float amount = r.num("amount", 0.05f, -10, 10), sc = r.num("scale", 4, 0.001f, 1000);
            uint32_t seed = uint32_t(r.integer("seed", 1, 0, 1 << 30));
            // Along the normal, and the same for welded copies of a vertex, so seams stay shut.
            const std::vector<Vec3> from = m.positions;
            for (size_t v = 0; v < m.positions.size(); ++v) {
                // Twins are moved from the first twin's old position along its normal. Reading
                // `from` instead of the live positions matters, because that first twin has
                // already moved by the time its copies are reached.
                uint32_t w = m.weld.empty() ? uint32_t(v) : m.weld[v];
                m.positions[v] = from[w] + m.normals[w] * (amount * noise3(from[w] * sc, seed));
            }
        } else if (type == "bend") {
            float angle = r.num("angle", 30, -720, 720) * float(kDeg);
            if (angle == 0) continue;
            // `angle` is spread evenly over the height, and `rad` is the radius of the arc that x
            // = 0 follows, so that line keeps its length. With height 1 and 90 degrees, rad is
            // about 0.637 and the top of the line ends about 0.637 across and 0.637 above `lo`. A
            // zero angle was skipped above because 1 / k would be infinite.
            float k = angle / (hi - lo), rad = 1 / k;
            for (Vec3& p : m.positions) {
                float th = (p.y - lo) * k, c = fcos(th), s = fsin(th);
                p = {rad - (rad - p.x) * c, lo + (rad - p.x) * s, p.z};
            }
        } else if (type == "twist") {
            float angle = r.num("angle", 45, -7200, 7200) * float(kDeg);
            for (Vec3& p : m.positions) {
                // The turn grows evenly from none at the bottom to the full angle at the top.
                float th = (p.y - lo) / (hi - lo) * angle, c = fcos(th), s = fsin(th);
                p = {p.x * c - p.z * s, p.y, p.x * s + p.z * c};
            }
        } else if (type == "taper") {
            float amount = r.num("amount", -0.5f, -1, 10);
            for (Vec3& p : m.positions) {
                // The bottom keeps its size and the top is scaled by 1 + amount: the default -0.5
                // halves it and -1 brings it to a point.
                float k = 1 + amount * (p.y - lo) / (hi - lo);
                p = {p.x * k, p.y, p.z * k};
            }
        } else {
            r.fail("type", "expected noise, bend, twist or taper");
        }
    }
    return error;
}

// A target moves the vertices near each of its points by that point's offset, fading to nothing
// at `radius`.
std::string read_targets(const Json& list, const std::string& path, BuiltShape& s) {
    std::string error;
    if (!list.is_array() || list.size() > 64) return path + ": expected a list of up to 64 targets";
    for (size_t i = 0; i < list.size() && error.empty(); ++i) {
        Reader r{list[i], path + "[" + std::to_string(i) + "]", error};
        r.keys({"name", "moves"});
        std::string name = r.str("name", "");
        if (name.empty()) r.fail("name", "a target needs a name");
        for (const auto& n : s.target_names)
            if (n == name) r.fail("name", "\"" + name + "\" is named twice");
        auto moves = list[i].find("moves");
        if (moves == list[i].end() || !moves->is_array() || moves->empty()) r.fail("moves", "expected a list of moves");
        if (!error.empty()) break;
        // One offset for each vertex, so the vertex list must be final by now. build reads the
        // targets after the deformers, which also means that `at` is a place on the deformed
        // shape.
        BlendShape shape(s.mesh.positions.size());
        for (size_t k = 0; k < moves->size() && error.empty(); ++k) {
            Reader mv{(*moves)[k], r.path + ".moves[" + std::to_string(k) + "]", error};
            mv.keys({"at", "radius", "offset"});
            Vec3 at = mv.vec3("at", {}), off = mv.vec3("offset", {});
            float rad = mv.num("radius", 0.2f, 0.0001f, 1000);
            for (size_t v = 0; v < shape.size(); ++v) {
                float t = (s.mesh.positions[v] - at).length() / rad;
                if (t >= 1) continue;
                // The weight is 1 at the point, 0.5625 at half the radius, and reaches 0 smoothly
                // at the edge. Moves within one target add up where they overlap.
                float w = (1 - t * t) * (1 - t * t);
                shape[v] += off * w;
            }
        }
        // Names and offsets are pushed together, so entry i of one list belongs to entry i of the
        // other; encode writes them in pairs.
        s.target_names.push_back(name);
        s.targets.push_back(std::move(shape));
    }
    return error;
}

// Each vertex's first twin: the same position (and normal, with `normals`), compared exactly as
// compute_weld does (-0 and 0 alike), by hash: blends have tens of thousands of vertices.
void weld(TriMesh& m, bool normals) {
    struct Key {
        float v[6];
        bool operator==(const Key& o) const {
            for (int i = 0; i < 6; ++i)
                if (v[i] != o.v[i]) return false;
            return true;
        }
    };
    struct Hash {
        size_t operator()(const Key& k) const {
            uint64_t h = 1469598103934665603ull;
            for (float f : k.v) {
                // Equality treats -0 and 0 as the same, so their hashes must agree as well or
                // equal keys could land in different buckets.
                f += 0.0f;  // -0 hashes as 0
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                h = (h ^ bits) * 1099511628211ull;
            }
            return size_t(h);
        }
    };
    std::unordered_map<Key, uint32_t, Hash> first;
    first.reserve(m.positions.size());
    m.weld.resize(m.positions.size());
    for (uint32_t i = 0; i < m.positions.size(); ++i) {
        Vec3 p = m.positions[i], n = normals ? m.normals[i] : Vec3{};
        // Vertices are taken in rising order, so weld[i] is never above i and a first twin points
        // to itself. decode checks the first of these rules on loaded meshes.
        m.weld[i] = first.try_emplace(Key{{p.x, p.y, p.z, n.x, n.y, n.z}}, i).first->second;
    }
}

// Welds by position alone and shares normals across the weld, so seams shade smoothly.
void smooth_normals(TriMesh& m) {
    // The order counts: the position weld has to stand before the normals are computed, and the
    // last weld needs the new normals, since the rest of the code expects twins that agree in
    // both.
    weld(m, false);
    std::vector<Vec3> n;
    compute_normals(m, m.positions, n);
    for (size_t i = 0; i < n.size(); ++i)
        if (n[i] == Vec3{}) n[i] = m.normals[i];  // on no triangle (a pole's copies): keep its own
    m.normals = std::move(n);
    weld(m, true);
}

std::shared_ptr<BuiltShape> build(const Json& d, std::string& error) {
    Reader r{d, "shape", error};
    if (!d.is_object()) {
        r.fail("", "expected an object");
        return nullptr;
    }
    std::string kind = r.str("kind", "");
    auto base = std::make_shared<BuiltShape>();
    auto common = {"kind", "deform", "targets"};
    // Adds the three keys common to all kinds to those of this kind. Each branch calls it before
    // reading values, so a misspelt key is reported ahead of a wrong number.
    auto keys = [&](std::initializer_list<const char*> own) {
        std::vector<const char*> all(common.begin(), common.end());
        all.insert(all.end(), own.begin(), own.end());
        if (!d.is_object()) return r.fail("", "expected an object");
        for (auto it = d.begin(); it != d.end(); ++it)
            if (std::find_if(all.begin(), all.end(), [&](const char* k) { return it.key() == k; }) == all.end()) {
                std::string list;
                for (const char* k : all) list += list.empty() ? k : std::string(", ") + k;
                return r.fail(it.key(), "unknown key for a " + kind + " (known: " + list + ")");
            }
    };
    int steps = 4;
    // Deformers bend and twist straight runs too, so those get more points.
    bool deformed = d.contains("deform");
    if (kind == "rounded_box") {
        keys({"size", "radius", "segments"});
        Vec3 size = r.vec3("size", {1, 1, 1});
        if (!(size.x > 0 && size.y > 0 && size.z > 0)) r.fail("size", "every side must be above 0");
        float radius = r.num("radius", 0.1f, 0, 1000);
        steps = r.integer("segments", 4, 1, 16);
        // A straight run normally needs one span. With deformers the flat middle is cut into 12,
        // so there are points to bend.
        if (r.ok()) *base = rounded_box(size, radius, steps, deformed ? 12 : 1);
    } else if (kind == "cylinder") {
        keys({"radius", "height", "bevel", "sides", "segments"});
        float radius = r.num("radius", 0.5f, 0.0001f, 1000), height = r.num("height", 1, 0.0001f, 1000);
        float bevel = r.num("bevel", 0.05f, 0, 1000);
        int sides = r.integer("sides", 32, 3, 256);
        steps = r.integer("segments", 4, 1, 16);
        if (r.ok()) *base = cylinder(radius, height, bevel, sides, steps, deformed ? std::max(radius, height) / 16 : 0);
    } else if (kind == "lathe") {
        keys({"profile", "sides", "smooth"});
        auto prof = r.points<V2, 2>("profile", 2, "[radius, height] points");
        if (r.ok() && prof.empty()) r.fail("profile", "a lathe needs a profile");
        // A negative radius would put the surface on the far side of the axis with its normals
        // facing inwards.
        for (size_t i = 0; i < prof.size() && r.ok(); ++i)
            if (prof[i].x < 0) r.fail("profile[" + std::to_string(i) + "]", "a radius may not be negative");
        int sides = r.integer("sides", 32, 3, 256), smooth = r.integer("smooth", 0, 0, 4);
        if (r.ok()) *base = lathe(smooth_polyline(prof, smooth, false), sides, deformed ? 0.03f : 0);
    } else if (kind == "extrude") {
        keys({"outline", "preset", "points", "inner", "depth", "bevel", "segments", "smooth"});
        std::vector<V2> outline = r.points<V2, 2>("outline", 3, "[x, y] points");
        std::string preset = r.str("preset", "");
        int points = r.integer("points", 5, 3, 32);
        float inner = r.num("inner", 0.45f, 0.05f, 1);
        if (!preset.empty() && !outline.empty()) r.fail("preset", "give either an outline or a preset");
        if (!preset.empty()) {
            bool known = false;
            outline = preset_outline(preset, points, inner, known);
            if (!known) r.fail("preset", "expected circle, star, heart, leaf or slice");
        } else if (r.ok() && outline.empty()) {
            r.fail("outline", "an extrusion needs an outline or a preset");
        }
        float depth = r.num("depth", 0.2f, 0.0001f, 1000), bevel = r.num("bevel", 0.03f, 0, 1000);
        steps = r.integer("segments", 3, 1, 16);
        // Presets are smoothed too, and the area test comes afterwards, so it judges the outline
        // that will really be extruded.
        outline = smooth_polyline(outline, r.integer("smooth", 0, 0, 4), true);
        if (r.ok() && std::fabs(signed_area(outline)) < 1e-9f) r.fail("outline", "the outline encloses no area");
        if (r.ok()) *base = extrude(outline, depth, bevel, steps);
    } else if (kind == "tube") {
        keys({"path", "radius", "radii", "sides", "smooth", "caps"});
        auto path = r.points<Vec3, 3>("path", 2, "[x, y, z] points");
        if (r.ok() && path.empty()) r.fail("path", "a tube needs a path");
        // `radius` alone serves every point. A `radii` list replaces it and must match the
        // authored path, not the smoothed one.
        std::vector<float> radii{r.num("radius", 0.1f, 0.0001f, 1000)};
        if (auto it = d.find("radii"); it != d.end()) {
            radii.clear();
            if (!it->is_array() || it->size() != path.size())
                r.fail("radii", "expected one radius for each point of the path");
            else
                for (const auto& v : *it) {
                    if (!v.is_number() || !(v.get<double>() > 0) || v.get<double>() > 1000)
                        r.fail("radii", "every radius must be a number above 0");
                    else
                        radii.push_back(v.get<float>());
                }
        }
        int sides = r.integer("sides", 16, 3, 128), smooth = r.integer("smooth", 6, 1, 32);
        bool caps = r.flag("caps", true);
        if (r.ok()) *base = tube(path, radii, sides, smooth, caps);
    } else if (kind == "blend") {
        keys({"items", "resolution", "merge"});
        std::vector<Sdf> items;
        int res = r.integer("resolution", 32, 8, 96);
        // Merging takes far fewer triangles to draw but costs time at load where nothing is
        // cached (always in the browser): a blend asks for it.
        bool merge = r.flag("merge", false);
        if (r.ok() && read_blend(r, items).empty()) *base = mesh_blend(items, res, merge);
    } else {
        r.fail("kind", "expected rounded_box, cylinder, lathe, extrude, tube or blend");
    }
    if (!r.ok()) return nullptr;
    // Reached when, for example, a blend's subtractions remove everything: the description is
    // valid but leaves nothing to draw.
    if (base->mesh.indices.empty()) {
        r.fail("", "the description makes no surface");
        return nullptr;
    }
    // Undeformed shapes keep their builder's normals and get their twins here. A deformed one is
    // welded again inside smooth_normals.
    weld(base->mesh, true);
    if (auto it = d.find("deform"); it != d.end()) {
        smooth_normals(base->mesh);  // a shared normal per position, so displacement keeps seams shut
        if (error = apply_deformers(*it, "shape.deform", base->mesh); !error.empty()) return nullptr;
        smooth_normals(base->mesh);
    }
    if (auto it = d.find("targets"); it != d.end())
        if (error = read_targets(*it, "shape.targets", *base); !error.empty()) return nullptr;
    return base;
}

// ---- the cache: in memory for this run, on disk for the next ----

// Goes up whenever a builder's output changes, so meshes on disk from an older build are ignored.
constexpr uint32_t kBuilderVersion = 8;
constexpr char kMagic[4] = {'M', 'S', 'H', 'C'};

// FNV-1a over eight bytes at a time (the tail byte by byte): files run to megabytes.
uint64_t fnv64(const void* data, size_t n, uint64_t h = 1469598103934665603ull) {
    // `h` lets one hash continue from another, as cache_file does with the version and the key.
    // Words are read in the machine's own byte order, so the result can differ between kinds of
    // machine.
    const auto* p = static_cast<const unsigned char*>(data);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 1099511628211ull;
        // Multiplying only carries changes towards the higher bits; this folds them back down so
        // they affect the low bits too.
        h ^= h >> 29;
    }
    for (; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// The default folder: $MORSEL_SHAPE_CACHE (empty or "off" for none), else the user's cache folder.
std::filesystem::path default_cache_dir() {
#if defined(__EMSCRIPTEN__)
    // An empty folder means no disk cache, here and below; build_shape then builds the shape in
    // memory only.
    return {};
#else
    if (const char* env = std::getenv("MORSEL_SHAPE_CACHE")) {
        std::string v = env;
        return v.empty() || v == "off" ? std::filesystem::path{} : std::filesystem::path(v);
    }
    // Relative values are ignored, as the XDG base-directory rules say.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/')
        return std::filesystem::path(xdg) / "morsel" / "shapes";
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::filesystem::path(home) / ".cache" / "morsel" / "shapes";
    return {};
#endif
}

struct Cache {
    // Guards all the other fields. `dir_set` tells a folder not chosen yet from one deliberately
    // left empty, and `built` counts shapes made by the builders, not those read from disk.
    std::mutex mu;
    std::unordered_map<std::string, std::shared_ptr<const BuiltShape>> shapes;
    size_t built = 0;
    bool dir_set = false;
    std::filesystem::path dir;
};
Cache& cache() {
    static Cache c;
    return c;
}

// The file holds the whole description, so two descriptions whose names collide are told apart.
std::filesystem::path cache_file(const std::filesystem::path& dir, const std::string& key) {
    uint32_t v = kBuilderVersion;
    // The version is part of the name as well as the content, so a new builder version writes
    // beside the old files rather than over them.
    uint64_t h = fnv64(key.data(), key.size(), fnv64(&v, sizeof v));
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.mesh", static_cast<unsigned long long>(h));
    return dir / name;
}

struct Out {
    std::string bytes;
    template <class T>
    void put(const T& v) {
        // Copies the raw bytes of a value, so it suits only plain types without pointers. The file
        // follows this machine's layout and byte order.
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    template <class T>
    void list(const std::vector<T>& v) {
        put(uint32_t(v.size()));
        if (!v.empty()) bytes.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
    }
    void text(const std::string& s) {
        put(uint32_t(s.size()));
        bytes += s;
    }
};

// Reads what Out wrote; any read past the end or any count out of bounds marks it bad.
struct In {
    const std::string& bytes;
    size_t at = 0;
    bool bad = false;
    template <class T>
    T get() {
        T v{};
        // `at` never passes the end, so the subtraction cannot wrap. Once bad, reads return zero
        // values and stop advancing, which lets decode read several fields before it tests the
        // flag.
        if (bad || bytes.size() - at < sizeof v) {
            bad = true;
            return v;
        }
        std::memcpy(&v, bytes.data() + at, sizeof v);
        at += sizeof v;
        return v;
    }
    template <class T>
    std::vector<T> list(size_t most) {
        uint32_t n = get<uint32_t>();
        // The count is compared with what is left by dividing, so a damaged count can neither
        // overflow a product nor cause a huge allocation.
        if (bad || n > most || (bytes.size() - at) / sizeof(T) < n) {
            bad = true;
            return {};
        }
        std::vector<T> v(n);
        if (n > 0) std::memcpy(v.data(), bytes.data() + at, n * sizeof(T));
        at += n * sizeof(T);
        return v;
    }
    std::string text() {
        auto v = list<char>(1u << 20);
        return {v.begin(), v.end()};
    }
};

std::string encode(const std::string& key, const BuiltShape& s) {
    // decode reads the fields in exactly this order. A change to either side needs the other
    // changed and kBuilderVersion raised, or old files would be read with the wrong meaning.
    Out o;
    o.bytes.append(kMagic, 4);
    o.put(kBuilderVersion);
    o.text(key);
    o.list(s.mesh.positions);
    o.list(s.mesh.normals);
    o.list(s.mesh.indices);
    o.list(s.mesh.weld);
    o.list(s.mesh.uvs);
    o.list(s.mesh.colors);
    o.list(s.uvs);
    o.put(uint32_t(s.targets.size()));
    for (size_t t = 0; t < s.targets.size(); ++t) {
        o.text(s.target_names[t]);
        // Targets move a small region: only the vertices they move are kept.
        std::vector<uint32_t> moved;
        std::vector<Vec3> by;
        for (uint32_t i = 0; i < s.targets[t].size(); ++i)
            if (s.targets[t][i] != Vec3{}) moved.push_back(i), by.push_back(s.targets[t][i]);
        o.list(moved);
        o.list(by);
    }
    // Covers everything before it, the magic and version included, and is itself the last eight
    // bytes of the file.
    uint64_t sum = fnv64(o.bytes.data(), o.bytes.size());
    o.put(sum);
    return std::move(o.bytes);
}

bool finite(const std::vector<Vec3>& v) {
    for (Vec3 p : v)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    return true;
}

// The shape a cache file holds, or null when it is damaged, from another build or for another key.
std::shared_ptr<BuiltShape> decode(const std::string& bytes, const std::string& key) {
    // Sixteen bytes are the least that can hold the magic, the version and the checksum, so the
    // subtraction of 8 below cannot wrap.
    if (bytes.size() < 4 + 4 + 8 || std::memcmp(bytes.data(), kMagic, 4) != 0) return nullptr;
    uint64_t sum;
    std::memcpy(&sum, bytes.data() + bytes.size() - 8, 8);
    if (fnv64(bytes.data(), bytes.size() - 8) != sum) return nullptr;
    In in{bytes, 4};
    // The full key is compared because two descriptions can share a hash and so a file name. A
    // mismatch just means the shape is built again.
    if (in.get<uint32_t>() != kBuilderVersion || in.text() != key) return nullptr;
    constexpr size_t kMost = 1u << 24;
    auto s = std::make_shared<BuiltShape>();
    TriMesh& m = s->mesh;
    m.positions = in.list<Vec3>(kMost);
    m.normals = in.list<Vec3>(kMost);
    m.indices = in.list<uint32_t>(kMost);
    m.weld = in.list<uint32_t>(kMost);
    m.uvs = in.list<UV>(kMost);
    m.colors = in.list<Color>(kMost);
    s->uvs = in.list<Vec2f>(kMost);
    size_t n = m.positions.size();
    uint32_t targets = in.get<uint32_t>();
    if (in.bad || targets > 64) return nullptr;
    for (uint32_t t = 0; t < targets && !in.bad; ++t) {
        s->target_names.push_back(in.text());
        auto moved = in.list<uint32_t>(kMost);
        auto by = in.list<Vec3>(kMost);
        if (moved.size() != by.size() || !finite(by)) return nullptr;
        // Starts with no movement anywhere; only the listed vertices receive an offset, which
        // restores what encode left out.
        BlendShape shape(n);
        for (size_t i = 0; i < moved.size(); ++i) {
            if (moved[i] >= n) return nullptr;
            shape[moved[i]] = by[i];
        }
        s->targets.push_back(std::move(shape));
    }
    // The content must end exactly where the checksum starts; bytes left over mean the layout is
    // not the one expected.
    if (in.bad || in.at != bytes.size() - 8) return nullptr;
    // The per-vertex lists must agree in length, while the mesh's UVs and colours may be absent
    // altogether. Later code indexes them without checks of its own.
    if (m.normals.size() != n || m.weld.size() != n || s->uvs.size() != n || m.indices.empty() ||
        m.indices.size() % 3 != 0 || (!m.uvs.empty() && m.uvs.size() != n) ||
        (!m.colors.empty() && m.colors.size() != n))
        return nullptr;
    for (uint32_t i : m.indices)
        if (i >= n) return nullptr;
    for (uint32_t i = 0; i < n; ++i)
        if (m.weld[i] > i) return nullptr;
    if (!finite(m.positions) || !finite(m.normals)) return nullptr;
    return s;
}

std::shared_ptr<BuiltShape> read_cached(const std::filesystem::path& file, const std::string& key) {
    // Opened at the end, so tellg gives the size; files above 256 MiB are not read. Any failure
    // returns null, which build_shape treats as a miss.
    std::ifstream f(file, std::ios::binary | std::ios::ate);
    if (!f) return nullptr;
    auto size = f.tellg();
    if (size <= 0 || size > (std::streamoff(1) << 28)) return nullptr;
    std::string bytes(size_t(size), '\0');
    f.seekg(0);
    if (!f.read(bytes.data(), size)) return nullptr;
    return decode(bytes, key);
}

// Written beside its final name and renamed into place, so a reader never sees half a file and
// two runs writing the same shape at once leave one whole copy.
void write_cached(const std::filesystem::path& file, const std::string& key, const BuiltShape& s) {
    // Errors are dropped on purpose of the signature: the caller already holds the shape, and a
    // failed write only costs a rebuild next time.
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return;
    static std::atomic<uint32_t> serial{0};
    std::filesystem::path tmp = file;
    // The process id separates runs and the counter separates threads within a run, so no two
    // writers share a temporary file. It lies in the same folder as the target, which keeps the
    // rename on one file system.
    tmp += "." + std::to_string(::getpid()) + "." + std::to_string(serial++) + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        std::string bytes = encode(key, s);
        f.write(bytes.data(), std::streamsize(bytes.size()));
        // Flushed and checked before the rename, so a full disk removes the partial file instead
        // of publishing it. The enclosing block closes the stream before the rename.
        if (!f.flush()) {
            f.close();
            std::filesystem::remove(tmp, ec);
            return;
        }
    }
    std::filesystem::rename(tmp, file, ec);
    if (ec) std::filesystem::remove(tmp, ec);
}

}  // namespace

std::shared_ptr<const BuiltShape> build_shape(const Json& desc, std::string& error) {
    // The readers treat any text in `error` as a failure that has already happened, so a message
    // left from an earlier call would stop this one.
    error.clear();
    // The JSON object keeps its keys sorted, so the order they were written in does not matter.
    // Spelling out a default value does make a different key, and so a separate entry.
    std::string key = desc.dump();
    Cache& c = cache();
    std::filesystem::path dir;
    {
        // The lock covers only the lookup. Reading the file and building run without it, so a slow
        // shape does not hold up other threads.
        std::lock_guard lock(c.mu);
        if (auto it = c.shapes.find(key); it != c.shapes.end()) return it->second;
        if (!c.dir_set) c.dir = default_cache_dir(), c.dir_set = true;
        dir = c.dir;
    }
    std::filesystem::path file = dir.empty() ? dir : cache_file(dir, key);
    std::shared_ptr<BuiltShape> built = file.empty() ? nullptr : read_cached(file, key);
    bool fresh = !built;
    if (fresh) {
        built = build(desc, error);
        // Failures are not remembered: the same bad description is read again on the next call and
        // reports its error again.
        if (!built) return nullptr;
        // The mesh carries the texture coordinates too, so a textured material shows on it.
        if (built->uvs.size() == built->mesh.positions.size()) {
            // Done before write_cached, so the file holds these coordinates and a loaded shape
            // needs no such step.
            built->mesh.uvs.resize(built->uvs.size());
            for (size_t i = 0; i < built->uvs.size(); ++i) built->mesh.uvs[i] = {built->uvs[i].u, built->uvs[i].v};
        }
        if (!file.empty()) write_cached(file, key, *built);
    }
    std::shared_ptr<const BuiltShape> s = std::move(built);
    std::lock_guard lock(c.mu);
    c.built += fresh;
    // Two threads may have made the same shape at once. The first to arrive is kept and both
    // callers get that one, so equal descriptions share a pointer while the entry stays in memory.
    return c.shapes.try_emplace(key, std::move(s)).first->second;
}

void set_shape_cache_dir(const std::filesystem::path& dir) {
    // An empty path turns the disk cache off. Marking it as set keeps build_shape from replacing
    // it with the default, and shapes already in memory stay there.
    std::lock_guard lock(cache().mu);
    cache().dir = dir;
    cache().dir_set = true;
}

void clear_shape_memory() {
    // Shapes that callers still hold live on through their shared pointers. The next request for
    // one goes to the disk cache, or to the builders if there is none.
    std::lock_guard lock(cache().mu);
    cache().shapes.clear();
}

size_t shapes_built() {
    std::lock_guard lock(cache().mu);
    return cache().built;
}

}  // namespace morsel::render
