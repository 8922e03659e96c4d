// Triangle rasterizer: vertex transform and lighting, clipping in homogeneous space, then
// fixed-point edge functions (8 bits of sub-pixel) so coverage and the top-left rule are exact
// integers and the same on every machine. Runs in the draw step; touches only the Framebuffer.
// Before the includes, so inline maths from headers is compiled unfused here too.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
#include "engine/render/raster.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace morsel::render {

namespace {

constexpr int kSubBits = 8;
constexpr int64_t kSub = 1 << kSubBits;
// Triangles may reach this many half-viewports past the edge before they are cut; beyond it the
// fixed-point coordinates would lose range. Inside it, the bounding box does the clipping.
constexpr float kGuard = 4.f;

struct Vert {
    float x, y, z, w;  // clip space
    float r, g, b;     // lit colour, 0..1
};

// Clip planes as signed distances, >= 0 inside: w > 0, near (z >= 0), far (z <= w), guard band.
constexpr int kPlanes = 7;
inline float plane_distance(const Vert& v, int p) {
    switch (p) {
        case 0: return v.w - 1e-5f;
        case 1: return v.z;
        case 2: return v.w - v.z;
        case 3: return kGuard * v.w - v.x;
        case 4: return kGuard * v.w + v.x;
        case 5: return kGuard * v.w - v.y;
        default: return kGuard * v.w + v.y;
    }
}

inline unsigned outcode(const Vert& v) {
    unsigned c = 0;
    for (int p = 0; p < kPlanes; ++p)
        if (plane_distance(v, p) < 0) c |= 1u << p;
    return c;
}

// Always measured from the inside vertex, so two triangles sharing a cut edge get the same point.
inline Vert intersect(const Vert& in, const Vert& out, int p) {
    float di = plane_distance(in, p), dout = plane_distance(out, p);
    float t = di / (di - dout);
    auto mix = [t](float a, float b) { return a + (b - a) * t; };
    return {mix(in.x, out.x), mix(in.y, out.y), mix(in.z, out.z), mix(in.w, out.w),
            mix(in.r, out.r), mix(in.g, out.g), mix(in.b, out.b)};
}

// Sutherland-Hodgman against every plane the triangle's vertices fall outside of.
int clip_polygon(Vert* poly, int n, unsigned planes) {
    Vert tmp[kPlanes + 3];
    for (int p = 0; p < kPlanes && n > 0; ++p) {
        if (!(planes & (1u << p))) continue;
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const Vert& a = poly[i];
            const Vert& b = poly[(i + 1) % n];
            bool ain = plane_distance(a, p) >= 0, bin = plane_distance(b, p) >= 0;
            if (ain) tmp[m++] = a;
            if (ain != bin) tmp[m++] = ain ? intersect(a, b, p) : intersect(b, a, p);
        }
        std::copy(tmp, tmp + m, poly);
        n = m;
    }
    return n;
}

inline int64_t floor_div(int64_t a, int64_t b) {  // b > 0
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
inline int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }

// floor() for the magnitudes screen coordinates reach, without depending on SSE4.1 rounding.
inline int64_t floor_to_int(float v) {
    int64_t i = static_cast<int64_t>(v);
    return i - (static_cast<float>(i) > v ? 1 : 0);
}

inline uint8_t byte_of(float v) {
    v = v > 0 ? v : 0;  // NaN lands here too
    v = v < 1 ? v : 1;
    return static_cast<uint8_t>(v * 255.f + 0.5f);
}
inline uint32_t div255(uint32_t x) { return ((x + 128) * 257) >> 16; }

struct Target {
    Framebuffer* fb;
    bool smooth, blend, depth_test, depth_write;
    Cull cull;
    bool mirrored;
    uint8_t alpha;
    DrawStats* stats;
};

struct ScreenVert {
    int64_t X, Y;   // sub-pixel fixed point
    float z, q;     // z/w and 1/w
    float r, g, b;  // colour / w (Gouraud); unused when flat
};

ScreenVert to_screen(const Vert& v, float W, float H) {
    ScreenVert s;
    float iw = 1.f / v.w;
    float sx = (v.x * iw * 0.5f + 0.5f) * W;
    float sy = (0.5f - v.y * iw * 0.5f) * H;
    s.X = floor_to_int(sx * float(kSub) + 0.5f);
    s.Y = floor_to_int(sy * float(kSub) + 0.5f);
    s.z = v.z * iw;
    s.q = iw;
    s.r = v.r * iw;
    s.g = v.g * iw;
    s.b = v.b * iw;
    return s;
}

// A plane a(px, py) = c + dx * px + dy * py over pixel coordinates, fitted to three vertices.
struct Plane {
    float c, dx, dy;
    float at(float px, float py) const { return c + dx * px + dy * py; }
};
struct PlaneFitter {
    double x0, y0, x10, y10, x20, y20, inv_area;
    PlaneFitter(const ScreenVert* const* s, int64_t area) {
        constexpr double k = 1.0 / double(kSub);
        x0 = double(s[0]->X) * k;
        y0 = double(s[0]->Y) * k;
        x10 = double(s[1]->X - s[0]->X) * k;
        y10 = double(s[1]->Y - s[0]->Y) * k;
        x20 = double(s[2]->X - s[0]->X) * k;
        y20 = double(s[2]->Y - s[0]->Y) * k;
        inv_area = double(kSub) * double(kSub) / double(area);
    }
    Plane fit(float a0, float a1, float a2) const {
        double d1 = double(a1) - a0, d2 = double(a2) - a0;
        double dx = (d1 * y20 - d2 * y10) * inv_area, dy = (d2 * x10 - d1 * x20) * inv_area;
        return {static_cast<float>(a0 - dx * x0 - dy * y0), static_cast<float>(dx), static_cast<float>(dy)};
    }
};

// First k >= 0 with e + a * k >= 0, for a > 0 and e < 0. The double quotient is only a guess;
// the integer checks make the answer exact.
inline int64_t first_inside(int64_t e, int64_t a) {
    int64_t k = static_cast<int64_t>(double(-e) / double(a));
    while (k > 0 && e + a * (k - 1) >= 0) --k;
    while (e + a * k < 0) ++k;
    return k;
}
// Last k with e + a * k >= 0, for a < 0 and e >= 0.
inline int64_t last_inside(int64_t e, int64_t a) {
    int64_t k = static_cast<int64_t>(double(e) / double(-a));
    while (e + a * (k + 1) >= 0) ++k;
    while (k > 0 && e + a * k < 0) --k;
    return k;
}

// Narrow triangles test each pixel of their box; wider ones solve each row's span, which costs
// more per row but nothing per uncovered pixel.
constexpr int64_t kScanWidth = 16;

template <bool kSmooth, bool kBlend>
void fill_triangle(const Target& t, const ScreenVert* const* s, int64_t area, const uint8_t flat[3]) {
    Framebuffer& fb = *t.fb;
    const int W = fb.width(), H = fb.height();
    int64_t minX = std::min({s[0]->X, s[1]->X, s[2]->X}), maxX = std::max({s[0]->X, s[1]->X, s[2]->X});
    int64_t minY = std::min({s[0]->Y, s[1]->Y, s[2]->Y}), maxY = std::max({s[0]->Y, s[1]->Y, s[2]->Y});
    // Pixel i covers centre i * kSub + kSub / 2.
    int64_t i0 = std::max<int64_t>(0, ceil_div(minX - kSub / 2, kSub));
    int64_t i1 = std::min<int64_t>(W - 1, floor_div(maxX - kSub / 2, kSub));
    int64_t j0 = std::max<int64_t>(0, ceil_div(minY - kSub / 2, kSub));
    int64_t j1 = std::min<int64_t>(H - 1, floor_div(maxY - kSub / 2, kSub));
    if (i0 > i1 || j0 > j1) return;

    // Edge k runs from vertex k+1 to k+2 and weighs vertex k; E >= 0 inside (area > 0).
    int64_t A[3], B[3], E[3];
    for (int k = 0; k < 3; ++k) {
        const ScreenVert& a = *s[(k + 1) % 3];
        const ScreenVert& b = *s[(k + 2) % 3];
        int64_t dx = b.X - a.X, dy = b.Y - a.Y;
        A[k] = -dy * kSub;
        B[k] = dx * kSub;
        // Top-left rule: pixels exactly on a top or left edge belong to this triangle, on the
        // other edges to the neighbour, so shared edges are drawn once.
        bool top_left = (dy == 0 && dx > 0) || dy < 0;
        int64_t px = i0 * kSub + kSub / 2, py = j0 * kSub + kSub / 2;
        E[k] = dx * (py - a.Y) - dy * (px - a.X) - (top_left ? 0 : 1);
    }

    PlaneFitter fitter(s, area);
    Plane pz = fitter.fit(s[0]->z, s[1]->z, s[2]->z);
    Plane pq{}, pr{}, pg{}, pb{};
    if constexpr (kSmooth) {
        pq = fitter.fit(s[0]->q, s[1]->q, s[2]->q);
        pr = fitter.fit(s[0]->r, s[1]->r, s[2]->r);
        pg = fitter.fit(s[0]->g, s[1]->g, s[2]->g);
        pb = fitter.fit(s[0]->b, s[1]->b, s[2]->b);
    }
    const uint8_t alpha = t.alpha;
    const bool test = t.depth_test, write = t.depth_write;
    const bool scan = i1 - i0 < kScanWidth;

    int64_t written = 0;
    for (int64_t j = j0; j <= j1; ++j) {
        int64_t lo = i0, hi = i1;
        int64_t e0 = E[0], e1 = E[1], e2 = E[2];
        if (!scan) {
            // The covered span of this row, solved exactly from the three edge functions.
            for (int k = 0; k < 3 && lo <= hi; ++k) {
                int64_t e = E[k], a = A[k];
                if (a > 0) {
                    if (e < 0) lo = std::max(lo, i0 + first_inside(e, a));
                } else if (a < 0) {
                    if (e < 0)
                        hi = lo - 1;
                    else
                        hi = std::min(hi, i0 + last_inside(e, a));
                } else if (e < 0) {
                    hi = lo - 1;
                }
            }
        }
        for (int k = 0; k < 3; ++k) E[k] += B[k];
        if (lo > hi) continue;

        float py = float(j) + 0.5f;
        float zrow = pz.c + pz.dy * py;
        float qrow = 0, rrow = 0, grow = 0, brow = 0;
        if constexpr (kSmooth) {
            qrow = pq.c + pq.dy * py;
            rrow = pr.c + pr.dy * py;
            grow = pg.c + pg.dy * py;
            brow = pb.c + pb.dy * py;
        }
        uint8_t* crow = fb.color_row(int(j));
        float* drow = fb.depth_row(int(j));
        // Pixel centres counted up in float stay exact (integers + 0.5 far below 2^23).
        float px = float(lo) + 0.5f;
        for (int64_t i = lo; i <= hi; ++i, px += 1.f) {
            if (scan) {
                bool inside = (e0 | e1 | e2) >= 0;
                e0 += A[0];
                e1 += A[1];
                e2 += A[2];
                if (!inside) continue;
            }
            float z = zrow + pz.dx * px;
            if (test && !(z < drow[i])) continue;
            if (write) drow[i] = z;
            uint8_t c[4] = {flat[0], flat[1], flat[2], alpha};
            if constexpr (kSmooth) {
                float w = 1.f / (qrow + pq.dx * px);
                c[0] = byte_of((rrow + pr.dx * px) * w);
                c[1] = byte_of((grow + pg.dx * px) * w);
                c[2] = byte_of((brow + pb.dx * px) * w);
            }
            uint8_t* d = crow + i * 4;
            if constexpr (kBlend) {
                uint32_t a = c[3], ia = 255 - a;
                d[0] = uint8_t(div255(c[0] * a + d[0] * ia));
                d[1] = uint8_t(div255(c[1] * a + d[1] * ia));
                d[2] = uint8_t(div255(c[2] * a + d[2] * ia));
                d[3] = uint8_t(div255(a * 255 + d[3] * ia));
            } else {
                std::memcpy(d, c, 4);
            }
            ++written;
        }
    }
    t.stats->pixels += written;
}

// Twice the screen area, made positive by reordering s; 0 for a degenerate triangle, -1 when
// the triangle is culled for facing the wrong way.
int64_t orient(const Target& t, const ScreenVert** s) {
    int64_t area = (s[1]->X - s[0]->X) * (s[2]->Y - s[0]->Y) - (s[1]->Y - s[0]->Y) * (s[2]->X - s[0]->X);
    if (area == 0) return 0;
    // With outward winding, a left-handed view and y down on screen, front faces have area > 0.
    bool front = (area > 0) != t.mirrored;
    if ((t.cull == Cull::back && !front) || (t.cull == Cull::front && front)) return -1;
    if (area < 0) {
        std::swap(s[1], s[2]);
        area = -area;
    }
    return area;
}

void fill(const Target& t, const ScreenVert* const* s, int64_t area, const uint8_t flat[3]) {
    ++t.stats->rasterized;
    if (t.smooth) {
        if (t.blend)
            fill_triangle<true, true>(t, s, area, flat);
        else
            fill_triangle<true, false>(t, s, area, flat);
    } else {
        if (t.blend)
            fill_triangle<false, true>(t, s, area, flat);
        else
            fill_triangle<false, false>(t, s, area, flat);
    }
}

// Cofactor matrix of the upper 3x3: det * inverse-transpose, which maps normals correctly
// under non-uniform scale; the sign of det is folded in so mirrored models keep outward normals.
struct NormalMatrix {
    float m[3][3];
    bool mirrored;
};
NormalMatrix normal_matrix(const Mat4& a) {
    auto e = [&](int r, int c) { return a.m[r][c]; };
    NormalMatrix n{};
    n.m[0][0] = e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1);
    n.m[0][1] = e(1, 2) * e(2, 0) - e(1, 0) * e(2, 2);
    n.m[0][2] = e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0);
    n.m[1][0] = e(0, 2) * e(2, 1) - e(0, 1) * e(2, 2);
    n.m[1][1] = e(0, 0) * e(2, 2) - e(0, 2) * e(2, 0);
    n.m[1][2] = e(0, 1) * e(2, 0) - e(0, 0) * e(2, 1);
    n.m[2][0] = e(0, 1) * e(1, 2) - e(0, 2) * e(1, 1);
    n.m[2][1] = e(0, 2) * e(1, 0) - e(0, 0) * e(1, 2);
    n.m[2][2] = e(0, 0) * e(1, 1) - e(0, 1) * e(1, 0);
    float det = e(0, 0) * n.m[0][0] + e(0, 1) * n.m[0][1] + e(0, 2) * n.m[0][2];
    n.mirrored = det < 0;
    if (n.mirrored)
        for (auto& row : n.m)
            for (float& x : row) x = -x;
    return n;
}

Vec3 lit(Vec3 n, Vec3 to_light, Color base, const Light& light) {
    float k = std::max(0.f, dot(n, to_light));
    return {base.r * (light.ambient.r + light.color.r * k), base.g * (light.ambient.g + light.color.g * k),
            base.b * (light.ambient.b + light.color.b * k)};
}

DrawStats draw(Framebuffer& fb, const TriMesh& mesh, std::span<const Vec3> positions, std::span<const Vec3> normals,
               const Mat4& model, const Mat4& view, const Mat4& proj, Color color, const Light& light,
               const DrawOptions& opt) {
    DrawStats stats;
    stats.triangles = static_cast<int>(mesh.triangle_count());
    const bool smooth = opt.shading == Shading::gouraud;
    if (fb.width() == 0 || fb.height() == 0 || (smooth && positions.size() != normals.size())) return stats;

    // One matrix to clip space; world positions are never needed, since flat shading takes its
    // face normal in object space through the normal matrix (cofactors map cross products).
    const Mat4 mvp = proj * view * model;
    const NormalMatrix nm = normal_matrix(model);
    const Vec3 to_light = -light.direction.normalized();
    const bool blend = color.a < 1.f;
    Target t{&fb,         smooth,           blend, opt.depth_test, opt.depth_write && !blend, opt.cull,
             nm.mirrored, byte_of(color.a), &stats};
    auto to_world = [&nm](Vec3 n) {
        Vec3 w{nm.m[0][0] * n.x + nm.m[0][1] * n.y + nm.m[0][2] * n.z,
               nm.m[1][0] * n.x + nm.m[1][1] * n.y + nm.m[1][2] * n.z,
               nm.m[2][0] * n.x + nm.m[2][1] * n.y + nm.m[2][2] * n.z};
        float len2 = dot(w, w);
        return len2 > 0 ? w * (1.f / std::sqrt(len2)) : w;
    };

    const float W = float(fb.width()), H = float(fb.height());
    const size_t count = positions.size();
    std::vector<Vert> verts(count);
    std::vector<ScreenVert> screen(count);
    std::vector<unsigned> codes(count);
    for (size_t i = 0; i < count; ++i) {
        Vec3 p = positions[i];
        Vec4 c = mvp * Vec4{p.x, p.y, p.z, 1};
        Vert& v = verts[i];
        v = {c.x, c.y, c.z, c.w, 0, 0, 0};
        if (smooth) {
            Vec3 rgb = lit(to_world(normals[i]), to_light, color, light);
            v.r = rgb.x;
            v.g = rgb.y;
            v.b = rgb.z;
        }
        codes[i] = outcode(v);
        // Vertices inside every plane are projected once here and shared by their triangles.
        if (!codes[i]) screen[i] = to_screen(v, W, H);
    }

    uint8_t flat[3] = {0, 0, 0};
    auto flat_colour = [&](uint32_t ia, uint32_t ib, uint32_t ic) {
        if (smooth) return;
        Vec3 pa = positions[ia];
        Vec3 rgb = lit(to_world(cross(positions[ib] - pa, positions[ic] - pa)), to_light, color, light);
        flat[0] = byte_of(rgb.x);
        flat[1] = byte_of(rgb.y);
        flat[2] = byte_of(rgb.z);
    };
    for (size_t k = 0; k + 2 < mesh.indices.size(); k += 3) {
        uint32_t ia = mesh.indices[k], ib = mesh.indices[k + 1], ic = mesh.indices[k + 2];
        if (ia >= count || ib >= count || ic >= count) continue;
        if (codes[ia] & codes[ib] & codes[ic]) {
            ++stats.culled;
            continue;
        }
        unsigned any = codes[ia] | codes[ib] | codes[ic];
        if (!any) {
            const ScreenVert* s[3] = {&screen[ia], &screen[ib], &screen[ic]};
            int64_t area = orient(t, s);
            if (area < 0) ++stats.culled;
            if (area <= 0) continue;
            flat_colour(ia, ib, ic);
            fill(t, s, area, flat);
            continue;
        }
        ++stats.clipped;
        Vert poly[kPlanes + 3] = {verts[ia], verts[ib], verts[ic]};
        int n = clip_polygon(poly, 3, any);
        bool drawn = false;
        if (n >= 3) {
            ScreenVert ring[kPlanes + 3];
            for (int i = 0; i < n; ++i) ring[i] = to_screen(poly[i], W, H);
            flat_colour(ia, ib, ic);
            for (int i = 2; i < n; ++i) {
                const ScreenVert* s[3] = {&ring[0], &ring[i - 1], &ring[i]};
                int64_t area = orient(t, s);
                drawn |= area >= 0;
                if (area > 0) fill(t, s, area, flat);
            }
        }
        if (!drawn) ++stats.culled;
    }
    return stats;
}

}  // namespace

DrawStats draw_mesh(Framebuffer& fb, const TriMesh& mesh, const Mat4& model, const Mat4& view, const Mat4& proj,
                    Color color, const Light& light, const DrawOptions& options) {
    return draw(fb, mesh, mesh.positions, mesh.normals, model, view, proj, color, light, options);
}

DrawStats draw_mesh_deformed(Framebuffer& fb, const TriMesh& mesh, std::span<const Vec3> positions,
                             std::span<const Vec3> normals, const Mat4& model, const Mat4& view, const Mat4& proj,
                             Color color, const Light& light, const DrawOptions& options) {
    if (positions.size() != mesh.positions.size() || (!normals.empty() && normals.size() != positions.size())) {
        DrawStats none;
        none.triangles = static_cast<int>(mesh.triangle_count());
        return none;
    }
    if (!normals.empty() || options.shading == Shading::flat)
        return draw(fb, mesh, positions, normals.empty() ? std::span<const Vec3>(mesh.normals) : normals, model, view,
                    proj, color, light, options);
    std::vector<Vec3> rebuilt;
    compute_normals(mesh, positions, rebuilt);
    return draw(fb, mesh, positions, rebuilt, model, view, proj, color, light, options);
}

}  // namespace morsel::render
