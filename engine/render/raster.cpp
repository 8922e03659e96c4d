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
#include <memory>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
template <class V>
inline float plane_distance(const V& v, int p) {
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

template <class V>
inline unsigned outcode(const V& v) {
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
template <class V>
int clip_polygon(V* poly, int n, unsigned planes) {
    V tmp[kPlanes + 3];
    for (int p = 0; p < kPlanes && n > 0; ++p) {
        if (!(planes & (1u << p))) continue;
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const V& a = poly[i];
            const V& b = poly[(i + 1) % n];
            bool ain = plane_distance(a, p) >= 0, bin = plane_distance(b, p) >= 0;
            if (ain) tmp[m++] = a;
            if (ain != bin) tmp[m++] = ain ? intersect(a, b, p) : intersect(b, a, p);
        }
        std::copy(tmp, tmp + m, poly);
        n = m;
    }
    return n;
}

// Per-vertex working space kept between draws: a frame draws dozens of meshes and would
// otherwise allocate and zero megabytes for them. Every slot a draw reads it writes first.
template <class T>
T* scratch(size_t n) {
    thread_local std::unique_ptr<T[]> buf;
    thread_local size_t cap = 0;
    if (n > cap) {
        buf.reset(new T[n]);
        cap = n;
    }
    return buf.get();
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

// Where a clip-space point lands on a W x H screen, in sub-pixel fixed point, with its 1/w: one
// mapping for both rasterizers, so their edges agree.
struct ScreenPoint {
    int64_t X, Y;
    float iw;
};
inline ScreenPoint to_screen_point(float x, float y, float w, float W, float H) {
    float iw = 1.f / w;
    float sx = (x * iw * 0.5f + 0.5f) * W;
    float sy = (0.5f - y * iw * 0.5f) * H;
    return {floor_to_int(sx * float(kSub) + 0.5f), floor_to_int(sy * float(kSub) + 0.5f), iw};
}

ScreenVert to_screen(const Vert& v, float W, float H) {
    ScreenVert s;
    const auto [X, Y, iw] = to_screen_point(v.x, v.y, v.w, W, H);
    s.X = X;
    s.Y = Y;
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
    template <class S>
    PlaneFitter(const S* const* s, int64_t area) {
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

// Narrows [lo, hi] to the row's pixels where every edge function E (stepping by A a pixel, from
// pixel i0), plus `pad`, is >= 0: solved exactly, without a test per pixel.
inline void narrow_to_row(const int64_t E[3], const int64_t A[3], const int64_t pad[3], int64_t i0, int64_t& lo,
                          int64_t& hi) {
    for (int k = 0; k < 3 && lo <= hi; ++k) {
        int64_t e = E[k] + pad[k], a = A[k];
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
constexpr int64_t kNoPad[3] = {0, 0, 0};

// The pixels whose centres a triangle's box holds, `pad` sub-pixels wider on each side (for
// coverage samples off the centre); empty (i0 > i1 or j0 > j1) when it misses the framebuffer.
// Pixel i covers centre i * kSub + kSub / 2.
struct PixelBox {
    int64_t i0, i1, j0, j1;
    bool empty() const { return i0 > i1 || j0 > j1; }
};
template <class V>
PixelBox pixel_box(const V* const* s, int W, int H, int64_t pad) {
    int64_t minX = std::min({s[0]->X, s[1]->X, s[2]->X}), maxX = std::max({s[0]->X, s[1]->X, s[2]->X});
    int64_t minY = std::min({s[0]->Y, s[1]->Y, s[2]->Y}), maxY = std::max({s[0]->Y, s[1]->Y, s[2]->Y});
    return {std::max<int64_t>(0, ceil_div(minX - kSub / 2 - pad, kSub)),
            std::min<int64_t>(W - 1, floor_div(maxX - kSub / 2 + pad, kSub)),
            std::max<int64_t>(0, ceil_div(minY - kSub / 2 - pad, kSub)),
            std::min<int64_t>(H - 1, floor_div(maxY - kSub / 2 + pad, kSub))};
}

// Edge k runs from vertex k+1 to k+2 and weighs vertex k; E >= 0 inside (area > 0), at the
// centre of pixel (i0, j0); A and B step it one pixel across and down.
template <class V>
void edge_functions(const V* const* s, int64_t i0, int64_t j0, int64_t A[3], int64_t B[3], int64_t E[3]) {
    for (int k = 0; k < 3; ++k) {
        const V& a = *s[(k + 1) % 3];
        const V& b = *s[(k + 2) % 3];
        int64_t dx = b.X - a.X, dy = b.Y - a.Y;
        A[k] = -dy * kSub;
        B[k] = dx * kSub;
        // Top-left rule: pixels exactly on a top or left edge belong to this triangle, on the
        // other edges to the neighbour, so shared edges are drawn once.
        bool top_left = (dy == 0 && dx > 0) || dy < 0;
        int64_t px = i0 * kSub + kSub / 2, py = j0 * kSub + kSub / 2;
        E[k] = dx * (py - a.Y) - dy * (px - a.X) - (top_left ? 0 : 1);
    }
}

// Narrow triangles test each pixel of their box; wider ones solve each row's span, which costs
// more per row but nothing per uncovered pixel.
constexpr int64_t kScanWidth = 16;

template <bool kSmooth, bool kBlend>
void fill_triangle(const Target& t, const ScreenVert* const* s, int64_t area, const uint8_t flat[3]) {
    Framebuffer& fb = *t.fb;
    const int W = fb.width(), H = fb.height();
    const PixelBox box = pixel_box(s, W, H, 0);
    if (box.empty()) return;
    const int64_t i0 = box.i0, i1 = box.i1, j0 = box.j0, j1 = box.j1;
    int64_t A[3], B[3], E[3];
    edge_functions(s, i0, j0, A, B, E);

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
            narrow_to_row(E, A, kNoPad, i0, lo, hi);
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
template <class T, class S>
int64_t orient(const T& t, const S** s) {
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

// A normal to world space through the normal matrix, unit length (zero stays zero).
Vec3 world_normal(const NormalMatrix& nm, Vec3 n) {
    Vec3 w{nm.m[0][0] * n.x + nm.m[0][1] * n.y + nm.m[0][2] * n.z,
           nm.m[1][0] * n.x + nm.m[1][1] * n.y + nm.m[1][2] * n.z,
           nm.m[2][0] * n.x + nm.m[2][1] * n.y + nm.m[2][2] * n.z};
    float len2 = dot(w, w);
    return len2 > 0 ? w * (1.f / std::sqrt(len2)) : w;
}

Vec3 lit(Vec3 n, Vec3 to_light, Color base, const Light& light) {
    float k = std::max(0.f, dot(n, to_light));
    return {base.r * (light.ambient.r + light.color.r * k), base.g * (light.ambient.g + light.color.g * k),
            base.b * (light.ambient.b + light.color.b * k)};
}

// Walks a mesh's triangles: drops those wholly outside a clip plane, cuts those crossing one,
// and hands each front-facing piece to draw(s, area, ia, ib, ic); counts culled and clipped.
template <class V, class S, class Orient, class Project, class Draw>
void each_triangle(const TriMesh& mesh, size_t count, const V* verts, const S* screen, const unsigned* codes,
                   DrawStats& stats, Orient orient_of, Project project, Draw draw) {
    for (size_t k = 0; k + 2 < mesh.indices.size(); k += 3) {
        uint32_t ia = mesh.indices[k], ib = mesh.indices[k + 1], ic = mesh.indices[k + 2];
        if (ia >= count || ib >= count || ic >= count) continue;
        if (codes[ia] & codes[ib] & codes[ic]) {
            ++stats.culled;
            continue;
        }
        unsigned any = codes[ia] | codes[ib] | codes[ic];
        if (!any) {
            const S* s[3] = {&screen[ia], &screen[ib], &screen[ic]};
            int64_t area = orient_of(s);
            if (area < 0) ++stats.culled;
            if (area > 0) draw(s, area, ia, ib, ic);
            continue;
        }
        ++stats.clipped;
        V poly[kPlanes + 3] = {verts[ia], verts[ib], verts[ic]};
        int n = clip_polygon(poly, 3, any);
        bool drawn = false;
        if (n >= 3) {
            S ring[kPlanes + 3];
            for (int i = 0; i < n; ++i) ring[i] = project(poly[i]);
            for (int i = 2; i < n; ++i) {
                const S* s[3] = {&ring[0], &ring[i - 1], &ring[i]};
                int64_t area = orient_of(s);
                drawn |= area >= 0;
                if (area > 0) draw(s, area, ia, ib, ic);
            }
        }
        if (!drawn) ++stats.culled;
    }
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
    auto to_world = [&nm](Vec3 n) { return world_normal(nm, n); };

    const float W = float(fb.width()), H = float(fb.height());
    const size_t count = positions.size();
    Vert* verts = scratch<Vert>(count);
    ScreenVert* screen = scratch<ScreenVert>(count);
    unsigned* codes = scratch<unsigned>(count);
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
    each_triangle(
        mesh, count, verts, screen, codes, stats, [&](const ScreenVert** s) { return orient(t, s); },
        [&](const Vert& v) { return to_screen(v, W, H); },
        [&](const ScreenVert* const* s, int64_t area, uint32_t ia, uint32_t ib, uint32_t ic) {
            flat_colour(ia, ib, ic);
            fill(t, s, area, flat);
        });
    return stats;
}

// ---- lit surfaces ----

constexpr int kMaxAttrs = 11;

// Four floats or ints side by side (GCC and clang both lower these to SSE2 or wasm SIMD, or to
// scalars): each lane does the same IEEE operation the scalar code would, so pixels stay exact.
typedef float F4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));
inline F4 load4(const float* p) {
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store4(float* p, F4 v) { std::memcpy(p, &v, sizeof v); }
// Bit q set where lane q is true (all ones).
inline unsigned lane_bits(I4 v) {
#if defined(__SSE2__)
    return unsigned(_mm_movemask_ps(reinterpret_cast<__m128>(v)));
#else
    I4 bits = v & I4{1, 2, 4, 8};
    return unsigned(bits[0] | bits[1] | bits[2] | bits[3]);
#endif
}
// byte_of for four values at once, as whole numbers 0..255 a lane.
inline I4 channel_bytes(F4 v) {
    const F4 zero = {}, one = {1, 1, 1, 1};
    v = v > zero ? v : zero;  // NaN lands here too
    v = v < one ? v : one;
    return __builtin_convertvector(v * 255.f + 0.5f, I4);
}
// byte_of for four channels at once.
inline void bytes_of(F4 v, uint8_t out[4]) {
    I4 i = channel_bytes(v);
#if defined(__SSE2__)
    __m128i w = reinterpret_cast<__m128i>(i);  // 0..255 a lane: the packs never saturate
    w = _mm_packus_epi16(_mm_packs_epi32(w, w), w);
    uint32_t word = uint32_t(_mm_cvtsi128_si32(w));
    std::memcpy(out, &word, 4);
#else
    for (int k = 0; k < 4; ++k) out[k] = uint8_t(i[k]);
#endif
}

struct LVert {
    float x, y, z, w;
    float a[kMaxAttrs];
    int n;
};

inline LVert intersect(const LVert& in, const LVert& out, int p) {
    float di = plane_distance(in, p), dout = plane_distance(out, p);
    float t = di / (di - dout);
    LVert v;
    v.x = in.x + (out.x - in.x) * t;
    v.y = in.y + (out.y - in.y) * t;
    v.z = in.z + (out.z - in.z) * t;
    v.w = in.w + (out.w - in.w) * t;
    v.n = in.n;
    for (int i = 0; i < in.n; ++i) v.a[i] = in.a[i] + (out.a[i] - in.a[i]) * t;
    return v;
}

struct LScreen {
    int64_t X, Y;
    float z, q;
    float a[kMaxAttrs];  // attribute / w
    float u, v;          // texture coordinates as they are, for the mip choice
};

LScreen lit_to_screen(const LVert& v, float W, float H, int uv_at) {
    LScreen s;
    const auto [X, Y, iw] = to_screen_point(v.x, v.y, v.w, W, H);
    s.X = X;
    s.Y = Y;
    s.z = v.z * iw;
    s.q = iw;
    for (int i = 0; i < v.n; ++i) s.a[i] = v.a[i] * iw;
    s.u = uv_at >= 0 ? v.a[uv_at] : 0;
    s.v = uv_at >= 0 ? v.a[uv_at + 1] : 0;
    return s;
}

// Four samples a pixel on a rotated grid, in sub-pixel units from the centre: no two share a row
// or a column, so near-horizontal and near-vertical edges both get four steps.
constexpr int64_t kSampleX[4] = {-32, 96, -96, 32};
constexpr int64_t kSampleY[4] = {-96, -32, 32, 96};
constexpr int64_t kSamplePad = 96;

enum BlendKind { kOpaque = 0, kAlpha = 1, kAdd = 2 };

struct LitTarget {
    Framebuffer* fb;
    bool depth_test, depth_write;
    Cull cull;
    bool mirrored;
    uint8_t alpha;
    int nattr;
    int uv_at, key_at, light_at;  // attribute slots, -1 when unused
    const MipTexture* mip;
    float tiling_u, tiling_v;
    const ShadowMap* shadow;
    float shadow_strength;
    DrawStats* stats;
};

template <int kBlend>
inline void write_colour(uint8_t* d, const uint8_t c[4]) {
    if constexpr (kBlend == kOpaque) {
        std::memcpy(d, c, 4);
    } else if constexpr (kBlend == kAlpha) {
        uint32_t a = c[3], ia = 255 - a;
        d[0] = uint8_t(div255(c[0] * a + d[0] * ia));
        d[1] = uint8_t(div255(c[1] * a + d[1] * ia));
        d[2] = uint8_t(div255(c[2] * a + d[2] * ia));
        d[3] = uint8_t(div255(a * 255 + d[3] * ia));
    } else {
        uint32_t a = c[3];
        for (int k = 0; k < 3; ++k) d[k] = uint8_t(std::min<uint32_t>(255, d[k] + div255(c[k] * a)));
    }
}

// The shadow map's arrays as raw pointers, for the pixel loop (see ShadowMap::lit).
struct ShadowLookup {
    const float *mean = nullptr, *mean2 = nullptr;
    int size = 0;
    static ShadowLookup of(const ShadowMap& m) { return {m.mean.data(), m.mean2.data(), m.size}; }
    float lit(float x, float y, float z) const {
        float fx = (x * 0.5f + 0.5f) * float(size) - 0.5f, fy = (0.5f - y * 0.5f) * float(size) - 0.5f;
        if (!(fx >= 0 && fy >= 0 && fx < float(size - 1) && fy < float(size - 1)) || !(z < 1)) return 1;
        int ix = int(fx), iy = int(fy);
        float wx = fx - float(ix), wy = fy - float(iy);
        size_t at = size_t(iy) * size + ix;
        auto bl = [&](const float* m) {
            float top = m[at] + (m[at + 1] - m[at]) * wx;
            float bottom = m[at + size] + (m[at + size + 1] - m[at + size]) * wx;
            return top + (bottom - top) * wy;
        };
        float m1 = bl(mean);
        if (z <= m1 + 0.002f) return 1;
        float var = std::max(bl(mean2) - m1 * m1, 2e-5f);
        float d = z - m1;
        float p = var / (var + d * d);
        // Cut the faint tail so light does not bleed through stacked casters.
        p = (p - 0.3f) / 0.7f;
        return p < 0 ? 0 : (p > 1 ? 1 : p);
    }
    // lit() at four points, lane for lane the same sums; the texel reads go one lane at a time.
    F4 lit4(F4 x, F4 y, F4 z) const {
        const F4 one = {1, 1, 1, 1}, zero = {};
        const float fs = float(size), last = float(size - 1);
        F4 fx = (x * 0.5f + 0.5f) * fs - 0.5f, fy = (0.5f - y * 0.5f) * fs - 0.5f;
        const I4 inside = (fx >= 0) & (fy >= 0) & (fx < last) & (fy < last) & (z < 1);
        if (!lane_bits(inside)) return one;
        fx = inside ? fx : zero, fy = inside ? fy : zero;  // lanes outside read texel 0, unused
        const I4 ix = __builtin_convertvector(fx, I4), iy = __builtin_convertvector(fy, I4);
        const F4 wx = fx - __builtin_convertvector(ix, F4), wy = fy - __builtin_convertvector(iy, F4);
        size_t at[4];
        for (int p = 0; p < 4; ++p) at[p] = size_t(iy[p]) * size + size_t(ix[p]);
        auto bl = [&](const float* m) {
            F4 a, b, c, d;
            for (int p = 0; p < 4; ++p)
                a[p] = m[at[p]], b[p] = m[at[p] + 1], c[p] = m[at[p] + size], d[p] = m[at[p] + size + 1];
            F4 top = a + (b - a) * wx, bottom = c + (d - c) * wx;
            return top + (bottom - top) * wy;
        };
        const F4 m1 = bl(mean);
        const I4 near = z <= m1 + 0.002f;
        if (!lane_bits(inside & ~near)) return one;
        F4 var = bl(mean2) - m1 * m1;
        var = var < 2e-5f ? F4{2e-5f, 2e-5f, 2e-5f, 2e-5f} : var;
        const F4 d = z - m1;
        F4 p = var / (var + d * d);
        p = (p - 0.3f) / 0.7f;
        p = p < 0 ? zero : (p > 1 ? one : p);
        return (inside & ~near) ? p : one;
    }
};

double cube_root(double x) {  // x > 0; Newton steps from a power-of-two guess within 2x
    double r = 1;
    while (r * r * r > x * 8 && r > 1e-30) r *= 0.5;
    while (r * r * r * 8 < x && r < 1e30) r *= 2;
    for (int i = 0; i < 6; ++i) r = r - (r * r * r - x) / (3 * r * r);
    return r;
}

// The mip level per pixel. Across a flat triangle in perspective the texels a pixel covers grow
// with the cube of its distance (w = 1/q), so the level thresholds are values of q, found once a
// triangle from its average density.
struct MipChoice {
    const MipTexture* mip = nullptr;
    int levels = 0;
    float threshold[16] = {};  // level L+1 and coarser where q < threshold[L]
    float magnified = 0;       // q above this: level 0 seen larger than a texel a pixel
    TexelGrid grid[17];
    // What the thresholds come from; they are worked out only as far as a triangle needs.
    double ratio = 0, q_ref = 0;
    int last = 0;

    // Thresholds down to the first that `q_lo` (no more than any q the triangle's pixels see)
    // passes: the pixel loop's level search stops there at the latest, so the levels past it
    // would never be read.
    void settle(double q_lo) {
        levels = 0;
        if (last <= 0 || q_lo > magnified) return;
        // Level L from a density of 2 * 4^(L-1) texels a pixel: a little blur is cheaper than shimmer.
        double step = 2;
        for (int l = 0; l < last; ++l, step *= 4) {
            threshold[l] = float(q_ref * cube_root(ratio / step));
            levels = l + 1;
            if (threshold[l] <= q_lo) break;
        }
    }
};

MipChoice mip_grids(const MipTexture& mip) {
    MipChoice c;
    c.mip = &mip;
    for (size_t l = 0; l < mip.levels.size() && l < 17; ++l) c.grid[l] = TexelGrid::of(mip.levels[l]);
    return c;
}

// Sets c's density for the triangle s (c holds its texture's grids from mip_grids); the
// thresholds follow in settle(), once the triangle's range of q is known.
void choose_mips(MipChoice& c, const LScreen* const* s, int64_t area, float tu, float tv) {
    const MipTexture& mip = *c.mip;
    c.levels = 0, c.last = 0, c.magnified = 0;
    const Texture& base = mip.levels[0];
    double du1 = double(s[1]->u) - s[0]->u, dv1 = double(s[1]->v) - s[0]->v;
    double du2 = double(s[2]->u) - s[0]->u, dv2 = double(s[2]->v) - s[0]->v;
    double uv_area = du1 * dv2 - du2 * dv1;
    uv_area = uv_area < 0 ? -uv_area : uv_area;
    double texels = uv_area * base.width * base.height * double(tu) * double(tv);
    double pixels = double(area) / double(kSub * kSub);
    int last = std::min(16, static_cast<int>(mip.levels.size()) - 1);
    if (!(texels > 0) || !(pixels > 0) || last <= 0) return;
    c.ratio = texels / pixels, c.q_ref = (double(s[0]->q) + s[1]->q + s[2]->q) / 3;
    c.magnified = float(c.q_ref * cube_root(c.ratio));  // where one texel covers one pixel
    c.last = last;
}

// Boxes of at most this many pixels are checked for any covered sample before their set-up.
constexpr int64_t kTinyBox = 9;
// Boxes narrower than this test every pixel of a row instead of solving the row's span.
constexpr int64_t kNarrowBox = 8;

template <bool kMsaa, bool kTex, bool kShadow, int kBlend>
void lit_fill(const LitTarget& t, const LScreen* const* s, int64_t area, const MipChoice* mips) {
    Framebuffer& fb = *t.fb;
    const int W = fb.width(), H = fb.height();
    const PixelBox box = pixel_box(s, W, H, kMsaa ? kSamplePad : 0);
    if (box.empty()) return;
    const int64_t i0 = box.i0, i1 = box.i1, j0 = box.j0, j1 = box.j1;
    int64_t A[3], B[3], E[3], off[3][4] = {}, lo_off[3] = {}, hi_off[3] = {};
    edge_functions(s, i0, j0, A, B, E);
    for (int k = 0; k < 3; ++k) {
        if constexpr (kMsaa) {
            // The samples' offsets from the pixel centre, in the edge's units.
            int64_t dx = B[k] / kSub, dy = -A[k] / kSub;
            lo_off[k] = INT64_MAX, hi_off[k] = INT64_MIN;
            for (int q = 0; q < 4; ++q) {
                off[k][q] = -dy * kSampleX[q] + dx * kSampleY[q];
                lo_off[k] = std::min(lo_off[k], off[k][q]);
                hi_off[k] = std::max(hi_off[k], off[k][q]);
            }
        }
    }
    // A detailed mesh's triangles are mostly smaller than a pixel and many hold no sample at
    // all: for a small box, find that out before fitting any plane.
    if ((i1 - i0 + 1) * (j1 - j0 + 1) <= kTinyBox) {
        bool any = false;
        for (int64_t j = 0; j <= j1 - j0 && !any; ++j)
            for (int64_t i = 0; i <= i1 - i0 && !any; ++i)
                for (int q = 0; q < (kMsaa ? 4 : 1) && !any; ++q)
                    any = E[0] + A[0] * i + B[0] * j + off[0][q] >= 0 && E[1] + A[1] * i + B[1] * j + off[1][q] >= 0 &&
                          E[2] + A[2] * i + B[2] * j + off[2][q] >= 0;
        if (!any) return;
    }

    PlaneFitter fitter(s, area);
    Plane pz = fitter.fit(s[0]->z, s[1]->z, s[2]->z);
    Plane pq = fitter.fit(s[0]->q, s[1]->q, s[2]->q);
    Plane pa[kMaxAttrs];
    // The layout draw_lit builds: base colour, key light colour, texture coordinates, light space.
    constexpr int n = 3 + (kShadow ? 6 : 0) + (kTex ? 2 : 0);
    constexpr int key_at = 3, uv_at = kShadow ? 6 : 3, light_at = uv_at + (kTex ? 2 : 0);
    for (int i = 0; i < n; ++i) pa[i] = fitter.fit(s[0]->a[i], s[1]->a[i], s[2]->a[i]);
    // The attributes' x steps four lanes at a time (spare lanes stay 0).
    constexpr int nv = (n + 3) / 4;
    float adx[nv * 4] = {};
    for (int i = 0; i < n; ++i) adx[i] = pa[i].dx;
    float zoff[4] = {};
    if constexpr (kMsaa)
        for (int q = 0; q < 4; ++q)
            zoff[q] = pz.dx * (float(kSampleX[q]) / float(kSub)) + pz.dy * (float(kSampleY[q]) / float(kSub));
    const F4 zoff4 = load4(zoff);
    const I4 sample_bit = {1, 2, 4, 8};
    const bool test = t.depth_test, write = t.depth_write;
    const float strength = t.shadow_strength;
    // Everything the pixel loop reads, in locals: its byte stores could alias any memory, so
    // fields read through pointers would be fetched again for every pixel.
    const uint8_t alpha = t.alpha;
    const float tiling_u = t.tiling_u, tiling_v = t.tiling_v;
    MipChoice mc;
    if constexpr (kTex) {
        mc = *mips;
        // The least q over the box's pixel centres (a plane is least at a corner), less more
        // than the float evaluation below can round away.
        double xs[2] = {double(i0) + 0.5, double(i1) + 0.5}, ys[2] = {double(j0) + 0.5, double(j1) + 0.5};
        double q_lo = 1e300;
        for (double x : xs)
            for (double y : ys) q_lo = std::min(q_lo, double(pq.c) + double(pq.dy) * y + double(pq.dx) * x);
        double size = std::fabs(double(pq.c)) + std::fabs(double(pq.dy)) * ys[1] + std::fabs(double(pq.dx)) * xs[1];
        mc.settle(q_lo - 1e-5 * size);
    }
    ShadowLookup sh;
    if constexpr (kShadow) sh = ShadowLookup::of(*t.shadow);

    auto solve = [&](const int64_t pad[3], int64_t& lo, int64_t& hi) { narrow_to_row(E, A, pad, i0, lo, hi); };
    // A narrow box tests each pixel, which beats solving three edges a row.
    const bool narrow = i1 - i0 < kNarrowBox;
    int64_t written = 0;
    for (int64_t j = j0; j <= j1; ++j) {
        int64_t lo = i0, hi = i1;
        if (!narrow) solve(hi_off, lo, hi);  // any sample inside
        // Where all four samples are inside, opaque pixels go four at a time (see-through
        // surfaces are few pixels: not worth the code); worth solving for only in a row that long.
        constexpr bool kFours = kMsaa && kBlend == kOpaque;
        int64_t whole_lo = 0, whole_hi = -1;
        if (kFours && !narrow && hi - lo >= 3) {
            whole_lo = lo, whole_hi = hi;
            solve(lo_off, whole_lo, whole_hi);
        }
        int64_t e[3];
        for (int k = 0; k < 3; ++k) {
            e[k] = E[k] + A[k] * (lo - i0);
            E[k] += B[k];
        }
        if (lo > hi) continue;

        float py = float(j) + 0.5f;
        float zrow = pz.c + pz.dy * py, qrow = pq.c + pq.dy * py;
        float arow[nv * 4] = {};
        for (int i = 0; i < n; ++i) arow[i] = pa[i].c + pa[i].dy * py;
        uint8_t* crow = kMsaa ? fb.sample_color_row(int(j)) : fb.color_row(int(j));
        float* drow = kMsaa ? fb.sample_depth_row(int(j)) : fb.depth_row(int(j));
        // Writes colour c to pixel i's samples in `pass`.
        auto put = [&](int64_t i, unsigned pass, const uint8_t c[4]) {
            uint8_t* d = kMsaa ? crow + i * 16 : crow + i * 4;
            if (kBlend == kOpaque && pass == 15) {
                uint32_t word, four[4];
                std::memcpy(&word, c, 4);
                four[0] = four[1] = four[2] = four[3] = word;
                std::memcpy(d, four, 16);
            } else {
                for (int q = 0; q < (kMsaa ? 4 : 1); ++q)
                    if (pass & (1u << q)) write_colour<kBlend>(d + q * 4, c);
            }
            ++written;
        };
        // The colour of pixel i (centre px) whose samples in `pass` are nearer, with w = 1/q there.
        // `lit` is the shadow map's lit fraction there, or below 0 for shade to look it up.
        auto shade = [&](int64_t i, float px, unsigned pass, float w, float lit) {
            float at[nv * 4];
            for (int k = 0; k < nv; ++k) store4(at + k * 4, (load4(arow + k * 4) + load4(adx + k * 4) * px) * w);
            float r = at[0], g = at[1], b = at[2];
            if constexpr (kShadow) {
                if (lit < 0) lit = sh.lit(at[light_at], at[light_at + 1], at[light_at + 2]);
                float k = 1.f - strength * (1.f - lit);
                r += at[key_at] * k;
                g += at[key_at + 1] * k;
                b += at[key_at + 2] * k;
            }
            if constexpr (kTex) {
                uint32_t tx[4];
                float q = qrow + pq.dx * px, u = at[uv_at] * tiling_u, v = at[uv_at + 1] * tiling_v;
                if (q > mc.magnified) {
                    sample_bilinear(mc.grid[0], u, v, tx);
                } else {
                    int l = 0;
                    while (l < mc.levels && q < mc.threshold[l]) ++l;
                    sample_nearest(mc.grid[l], u, v, tx);
                }
                constexpr float k = 1.f / 255.f;
                r *= float(tx[0]) * k;
                g *= float(tx[1]) * k;
                b *= float(tx[2]) * k;
            }
            uint8_t c[4];
            if constexpr (!kShadow && !kTex)
                bytes_of(load4(at), c);  // the colour as interpolated; lane 3 is replaced below
            else
                bytes_of(F4{r, g, b, 0}, c);
            c[3] = alpha;
            put(i, pass, c);
        };
        // Pixel i's samples that pass the depth test at its centre depth z (and update depth).
        auto depth_pass = [&](int64_t i, float z, unsigned mask) -> unsigned {
            float* dp = kMsaa ? drow + i * 4 : drow + i;
            if constexpr (kMsaa) {
                // All four samples at once; a sample that fails keeps its old depth.
                F4 zq = z + zoff4, old = load4(dp);
                I4 ok = (sample_bit & int32_t(mask)) != 0;
                if (test) ok &= zq < old;
                if (write) store4(dp, ok ? zq : old);
                return lane_bits(ok);
            } else {
                float zq = z + zoff[0];
                if (test && !(zq < dp[0])) return 0;
                if (write) dp[0] = zq;
                return 1;
            }
        };

        float px = float(lo) + 0.5f;
        for (int64_t i = lo; i <= hi;) {
            // Four whole pixels: their depths and 1/q side by side, each lane the same sums as one
            // pixel alone.
            if (kFours && i >= whole_lo && i + 3 <= whole_hi) {
                const F4 px4 = {px, px + 1.f, px + 2.f, px + 3.f};
                const F4 z4 = zrow + pz.dx * px4;
                unsigned pass[4];
                for (int p = 0; p < 4; ++p) pass[p] = depth_pass(i + p, z4[p], 15);
                if (pass[0] | pass[1] | pass[2] | pass[3]) {
                    const F4 w4 = 1.f / (qrow + pq.dx * px4);
                    if constexpr (!kShadow && !kTex) {
                        // The colour four pixels at a time, a channel a vector.
                        I4 ch[3];
                        for (int k = 0; k < 3; ++k) ch[k] = channel_bytes((arow[k] + adx[k] * px4) * w4);
                        for (int p = 0; p < 4; ++p) {
                            if (!pass[p]) continue;
                            uint8_t c[4] = {uint8_t(ch[0][p]), uint8_t(ch[1][p]), uint8_t(ch[2][p]), alpha};
                            put(i + p, pass[p], c);
                        }
                    } else {
                        F4 lit = {-1, -1, -1, -1};
                        if constexpr (kShadow) {
                            F4 l[3];
                            for (int k = 0; k < 3; ++k) l[k] = (arow[light_at + k] + adx[light_at + k] * px4) * w4;
                            lit = sh.lit4(l[0], l[1], l[2]);
                        }
                        for (int p = 0; p < 4; ++p)
                            if (pass[p]) shade(i + p, px4[p], pass[p], w4[p], lit[p]);
                    }
                }
                i += 4, px += 4.f;
                continue;
            }
            const int64_t d = i - lo;
            const int64_t e0 = e[0] + A[0] * d, e1 = e[1] + A[1] * d, e2 = e[2] + A[2] * d;
            const float at_px = px;
            ++i, px += 1.f;
            unsigned mask;
            if (narrow && (e0 + hi_off[0] < 0 || e1 + hi_off[1] < 0 || e2 + hi_off[2] < 0)) continue;
            if constexpr (kMsaa) {
                if (e0 + lo_off[0] >= 0 && e1 + lo_off[1] >= 0 && e2 + lo_off[2] >= 0) {
                    mask = 15;
                } else {
                    mask = 0;
                    for (int q = 0; q < 4; ++q)
                        if (e0 + off[0][q] >= 0 && e1 + off[1][q] >= 0 && e2 + off[2][q] >= 0) mask |= 1u << q;
                    if (!mask) continue;
                }
            } else {
                if ((e0 | e1 | e2) < 0) continue;
                mask = 1;
            }
            unsigned pass = depth_pass(i - 1, zrow + pz.dx * at_px, mask);
            if (pass) shade(i - 1, at_px, pass, 1.f / (qrow + pq.dx * at_px), -1.f);
        }
    }
    t.stats->pixels += written;
}

using LitFill = void (*)(const LitTarget&, const LScreen* const*, int64_t, const MipChoice*);

template <bool kMsaa, bool kTex, bool kShadow>
LitFill pick_blend(int blend) {
    switch (blend) {
        case kAlpha: return lit_fill<kMsaa, kTex, kShadow, kAlpha>;
        case kAdd: return lit_fill<kMsaa, kTex, kShadow, kAdd>;
        default: return lit_fill<kMsaa, kTex, kShadow, kOpaque>;
    }
}
LitFill pick_fill(bool msaa, bool tex, bool shadow, int blend) {
    if (msaa) {
        if (tex) return shadow ? pick_blend<true, true, true>(blend) : pick_blend<true, true, false>(blend);
        return shadow ? pick_blend<true, false, true>(blend) : pick_blend<true, false, false>(blend);
    }
    if (tex) return shadow ? pick_blend<false, true, true>(blend) : pick_blend<false, true, false>(blend);
    return shadow ? pick_blend<false, false, true>(blend) : pick_blend<false, false, false>(blend);
}

// x^n for a whole n >= 0, by squaring: exact steps, no pow().
float ipow(float x, int n) {
    float r = 1;
    while (n > 0) {
        if (n & 1) r *= x;
        x *= x;
        n >>= 1;
    }
    return r;
}

}  // namespace

float ShadowMap::lit(float x, float y, float z) const {
    return size > 1 && mean.size() == size_t(size) * size ? ShadowLookup::of(*this).lit(x, y, z) : 1.f;
}

void filter_shadow_map(ShadowMap& sm, const Framebuffer& depth, int radius) {
    const int n = std::min(depth.width(), depth.height());
    sm.size = n;
    sm.mean.assign(size_t(n) * n, 1.f);
    sm.mean2.assign(size_t(n) * n, 1.f);
    if (n == 0) return;
    radius = std::max(0, radius);
    std::vector<double> r1(size_t(n) * n), r2(size_t(n) * n);
    // Separable box filter; sums in double, in a fixed order, so every machine adds alike.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double s1 = 0, s2 = 0;
            int c = 0;
            for (int k = std::max(0, x - radius); k <= std::min(n - 1, x + radius); ++k, ++c) {
                double d = depth.depth_at(k, y);
                s1 += d;
                s2 += d * d;
            }
            r1[size_t(y) * n + x] = s1 / c;
            r2[size_t(y) * n + x] = s2 / c;
        }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double s1 = 0, s2 = 0;
            int c = 0;
            for (int k = std::max(0, y - radius); k <= std::min(n - 1, y + radius); ++k, ++c) {
                s1 += r1[size_t(k) * n + x];
                s2 += r2[size_t(k) * n + x];
            }
            sm.mean[size_t(y) * n + x] = float(s1 / c);
            sm.mean2[size_t(y) * n + x] = float(s2 / c);
        }
}

DrawStats draw_lit(Framebuffer& fb, const TriMesh& mesh, std::span<const Vec3> positions, std::span<const Vec3> normals,
                   const Mat4& model, const Mat4& view, const Mat4& proj, const Surface& sf, const Lighting& L,
                   const DrawOptions& opt) {
    DrawStats stats;
    stats.triangles = static_cast<int>(mesh.triangle_count());
    if (positions.empty()) positions = mesh.positions;
    if (normals.empty()) normals = mesh.normals;
    const size_t count = positions.size();
    if (fb.width() == 0 || fb.height() == 0 || normals.size() != count) return stats;

    const bool hull = sf.outline_px > 0;
    const bool msaa = fb.samples() > 1;
    const bool tex = !hull && sf.texture && !sf.texture->empty() && mesh.uvs.size() == count;
    const bool shadow = !hull && L.shadow && L.shadow->size > 1 && sf.receive_shadow;
    const bool colours = mesh.colors.size() == count;
    const int blend = hull ? kOpaque : sf.blend == BlendMode::additive ? kAdd : sf.color.a < 1.f ? kAlpha : kOpaque;

    int nattr = 3, key_at = -1, uv_at = -1, light_at = -1;
    if (shadow) key_at = nattr, nattr += 3;
    if (tex) uv_at = nattr, nattr += 2;
    if (shadow) light_at = nattr, nattr += 3;

    const NormalMatrix nm = normal_matrix(model);
    const Mat4 view_proj = proj * view;
    auto to_world = [&nm](Vec3 n) { return world_normal(nm, n); };
    const Vec3 to_key = -L.key_direction.normalized(), to_fill = -L.fill_direction.normalized();
    const int shine = std::clamp(static_cast<int>(sf.shininess + 0.5f), 1, 512);
    // World units per pixel at view depth 1 (perspective) or anywhere (orthographic).
    const bool ortho = proj.m[3][3] == 1.f;
    const float pixel_world = 2.f / (proj.m[1][1] * float(fb.height()));

    LitTarget t{&fb,
                opt.depth_test,
                opt.depth_write && blend == kOpaque,
                hull ? Cull::front : opt.cull,
                nm.mirrored,
                byte_of(hull ? 1.f : sf.color.a),
                nattr,
                uv_at,
                key_at,
                light_at,
                sf.texture,
                sf.tiling_u,
                sf.tiling_v,
                L.shadow,
                L.shadow_strength,
                &stats};
    const LitFill fill = pick_fill(msaa, tex, shadow, blend);

    const float W = float(fb.width()), H = float(fb.height());
    LVert* verts = scratch<LVert>(count);
    LScreen* screen = scratch<LScreen>(count);
    unsigned* codes = scratch<unsigned>(count);
    for (size_t i = 0; i < count; ++i) {
        Vec3 p = model.transform_point(positions[i]);
        Vec3 n = to_world(normals[i]);
        LVert& v = verts[i];
        v.n = nattr;
        if (hull) {
            float depth = ortho ? 1.f : std::max(0.f, view.transform_point(p).z);
            p += n * (sf.outline_px * pixel_world * depth);
            v.a[0] = sf.color.r, v.a[1] = sf.color.g, v.a[2] = sf.color.b;
        } else {
            Color base = sf.color;
            if (colours) base = {base.r * mesh.colors[i].r, base.g * mesh.colors[i].g, base.b * mesh.colors[i].b, 1};
            Vec3 to_eye = (L.eye - p).normalized();
            float up = 0.5f + 0.5f * n.y;
            Color amb = lerp(L.ground, L.sky, up);
            float f = std::max(0.f, dot(n, to_fill));
            float nl = dot(n, to_key);
            float kd = std::max(0.f, (nl + 0.3f) * (1.f / 1.3f));  // wrapped: soft toy-like falloff
            float highlight = 0;
            if (sf.specular > 0 && nl > 0) {
                Vec3 h = (to_key + to_eye).normalized();
                highlight = sf.specular * ipow(std::max(0.f, dot(n, h)), shine);
            }
            float rim = 0;
            if (sf.rim > 0) {
                float e = 1.f - std::max(0.f, dot(n, to_eye));
                rim = sf.rim * e * e * e;
            }
            v.a[0] = base.r * (amb.r + L.fill.r * f) + sf.emission.r + L.rim.r * rim;
            v.a[1] = base.g * (amb.g + L.fill.g * f) + sf.emission.g + L.rim.g * rim;
            v.a[2] = base.b * (amb.b + L.fill.b * f) + sf.emission.b + L.rim.b * rim;
            float kr = L.key.r * (base.r * kd + highlight), kg = L.key.g * (base.g * kd + highlight),
                  kb = L.key.b * (base.b * kd + highlight);
            if (shadow) {
                v.a[key_at] = kr, v.a[key_at + 1] = kg, v.a[key_at + 2] = kb;
                Vec4 lc = L.shadow->view_proj * Vec4{p.x, p.y, p.z, 1};
                v.a[light_at] = lc.x, v.a[light_at + 1] = lc.y, v.a[light_at + 2] = lc.z;
            } else {
                v.a[0] += kr, v.a[1] += kg, v.a[2] += kb;
            }
            if (tex) v.a[uv_at] = mesh.uvs[i].u, v.a[uv_at + 1] = mesh.uvs[i].v;
        }
        Vec4 c = view_proj * Vec4{p.x, p.y, p.z, 1};
        v.x = c.x, v.y = c.y, v.z = c.z, v.w = c.w;
        codes[i] = outcode(v);
        if (!codes[i]) screen[i] = lit_to_screen(v, W, H, uv_at);
    }

    MipChoice mips;
    if (tex) mips = mip_grids(*sf.texture);
    auto level_for = [&](const LScreen* const* s, int64_t area) -> const MipChoice* {
        if (tex) choose_mips(mips, s, area, sf.tiling_u, sf.tiling_v);
        return &mips;
    };

    each_triangle(
        mesh, count, verts, screen, codes, stats, [&](const LScreen** s) { return orient(t, s); },
        [&](const LVert& v) { return lit_to_screen(v, W, H, uv_at); },
        [&](const LScreen* const* s, int64_t area, uint32_t, uint32_t, uint32_t) {
            ++stats.rasterized;
            fill(t, s, area, level_for(s, area));
        });
    return stats;
}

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
