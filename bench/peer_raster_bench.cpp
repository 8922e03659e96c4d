// Our rasterizer against Mesa's llvmpipe through OSMesa, on one thread, drawing the same lit
// meshes at the same size: a table of food-sized shapes at 540 x 960. Both pictures are compared
// before timing (coverage and colour), so both sides are known to draw the same thing; the
// comparison's figures are reported as counters. `scripts/bench peers` prints the ratio.
// Built only where libosmesa6-dev is.
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/render/render.hpp"

using namespace morsel;
using namespace morsel::render;

namespace {

constexpr int kW = 540, kH = 960;
const Color kSky{0.55f, 0.75f, 0.95f, 1};

struct Piece {
    Primitive shape;
    Mat4 model;
    Color color;
    Shading shading;
};

// The picture both sides draw: what the game's own rasterizer supports is what is drawn here, so
// a new feature (another shading, a texture) joins by adding it on both sides below.
struct Table {
    Mat4 view = view_matrix({0, 7, -8.5f}, Quat::euler({35, 0, 0}));
    Mat4 proj = perspective(60, float(kW) / float(kH), 0.3f, 60);
    Light light{{0.4f, -1, 0.6f}, {0.85f, 0.85f, 0.8f, 1}, {0.3f, 0.3f, 0.33f, 1}};
    std::vector<Piece> pieces;
    Table() {
        pieces.push_back(
            {Primitive::box, model_matrix({0, -0.6f, 4}, {}, {15, 0.4f, 15}), {0.6f, 0.42f, 0.3f, 1}, Shading::flat});
        uint32_t state = 11;
        auto next = [&] {
            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
            return float(state & 0xFFFFFF) / float(1 << 24);
        };
        const Primitive kinds[] = {Primitive::sphere, Primitive::cylinder, Primitive::box, Primitive::capsule};
        for (int row = 0; row < 13; ++row)
            for (int col = 0; col < 13; ++col) {
                Primitive p = kinds[(row * 5 + col) % 4];
                float s = 0.3f + 0.35f * next();
                pieces.push_back({p,
                                  model_matrix({-6 + float(col), 0, -2 + float(row)}, Quat::euler({0, next() * 360, 0}),
                                               {s, p == Primitive::box ? s : s * 0.7f, s}),
                                  {0.3f + 0.7f * next(), 0.35f + 0.5f * next(), 0.25f + 0.5f * next(), 1},
                                  p == Primitive::box ? Shading::flat : Shading::gouraud});
            }
    }
};

const Table& table() {
    static const Table t;
    return t;
}

void draw_ours(Framebuffer& fb) {
    const Table& t = table();
    fb.clear(kSky);
    for (const Piece& p : t.pieces)
        draw_mesh(fb, primitive_mesh(p.shape), p.model, t.view, t.proj, p.color, t.light, {.shading = p.shading});
}

// Row-major (ours, column vectors) to GL's column-major array.
void load(const Mat4& m) {
    float a[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) a[c * 4 + r] = m.m[r][c];
    glLoadMatrixf(a);
}

struct Peer {
    OSMesaContext ctx = nullptr;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kW) * kH * 4);
    // Flat pieces get one normal per face: unshared corners, as our flat shading lights a face.
    struct Flat {
        std::vector<Vec3> positions, normals;
    };
    std::vector<Flat> flat;

    Peer() {
        setenv("LP_NUM_THREADS", "0", 1);  // one thread, as ours draws
        ctx = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
        if (!ctx || !OSMesaMakeCurrent(ctx, pixels.data(), GL_UNSIGNED_BYTE, kW, kH)) {
            ctx = nullptr;
            return;
        }
        for (int k = 0; k <= int(Primitive::quad); ++k) {
            const TriMesh& m = primitive_mesh(Primitive(k));
            Flat f;
            for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
                Vec3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]],
                     c = m.positions[m.indices[i + 2]];
                Vec3 n = cross(b - a, c - a).normalized();
                for (Vec3 v : {a, b, c}) f.positions.push_back(v), f.normals.push_back(n);
            }
            flat.push_back(std::move(f));
        }
        const Table& t = table();
        glViewport(0, 0, kW, kH);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CW);  // our clip space keeps x right, y up and looks along +z
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_NORMALIZE);
        glEnable(GL_COLOR_MATERIAL);
        glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
        const float none[4] = {0, 0, 0, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
        const float diffuse[4] = {t.light.color.r, t.light.color.g, t.light.color.b, 1};
        const float ambient[4] = {t.light.ambient.r, t.light.ambient.g, t.light.ambient.b, 1};
        glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
        glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
        glLightfv(GL_LIGHT0, GL_SPECULAR, none);
        // Our depth runs 0..1 after the divide; GL's runs -1..1.
        Mat4 to_gl;
        to_gl.m[2][2] = 2;
        to_gl.m[2][3] = -1;
        glMatrixMode(GL_PROJECTION);
        load(to_gl * t.proj);
        glMatrixMode(GL_MODELVIEW);
        load(t.view);
        Vec3 d = t.light.direction.normalized();
        const float towards[4] = {-d.x, -d.y, -d.z, 0};  // a direction, in world space (the view is loaded)
        glLightfv(GL_LIGHT0, GL_POSITION, towards);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
    }
    ~Peer() {
        if (ctx) OSMesaDestroyContext(ctx);
    }

    void draw() {
        const Table& t = table();
        glClearColor(kSky.r, kSky.g, kSky.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (const Piece& p : t.pieces) {
            load(t.view * p.model);
            glColor4f(p.color.r, p.color.g, p.color.b, p.color.a);
            if (p.shading == Shading::flat) {
                const Flat& f = flat[size_t(p.shape)];
                glShadeModel(GL_FLAT);
                glVertexPointer(3, GL_FLOAT, sizeof(Vec3), f.positions.data());
                glNormalPointer(GL_FLOAT, sizeof(Vec3), f.normals.data());
                glDrawArrays(GL_TRIANGLES, 0, GLsizei(f.positions.size()));
            } else {
                const TriMesh& m = primitive_mesh(p.shape);
                glShadeModel(GL_SMOOTH);
                glVertexPointer(3, GL_FLOAT, sizeof(Vec3), m.positions.data());
                glNormalPointer(GL_FLOAT, sizeof(Vec3), m.normals.data());
                glDrawElements(GL_TRIANGLES, GLsizei(m.indices.size()), GL_UNSIGNED_INT, m.indices.data());
            }
        }
        glFinish();
    }
};

// How alike the two pictures are: the share of pixels where both show the table (not the sky)
// or both the sky, and the mean colour difference (0..255) where both show the table.
struct Likeness {
    double coverage = 0, colour = 0;
};
Likeness compare(const Framebuffer& ours, const std::vector<uint8_t>& gl) {
    const Rgba8 sky = to_rgba8(kSky);
    auto is_sky = [&](const uint8_t* p) {
        return std::abs(p[0] - sky.r) <= 2 && std::abs(p[1] - sky.g) <= 2 && std::abs(p[2] - sky.b) <= 2;
    };
    size_t agree = 0, both = 0;
    double diff = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t* a = ours.image().rgba.data() + (size_t(y) * kW + x) * 4;
            const uint8_t* b = gl.data() + (size_t(kH - 1 - y) * kW + x) * 4;  // GL's first row is the bottom
            const bool sa = is_sky(a), sb = is_sky(b);
            agree += sa == sb;
            if (!sa && !sb) {
                ++both;
                diff += (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2])) / 3.0;
            }
        }
    return {double(agree) / (double(kW) * kH), both ? diff / double(both) : 255};
}

// The pictures must agree before either is timed: the same shapes in the same places, lit alike.
constexpr double kMinCoverage = 0.98, kMaxColour = 24;

Peer& peer() {
    static Peer p;
    return p;
}

bool same_picture(benchmark::State& state, Likeness& out) {
    static Framebuffer fb(kW, kH);
    Peer& peer = ::peer();
    if (!peer.ctx) {
        state.SkipWithError("OSMesa gave no context");
        return false;
    }
    draw_ours(fb);
    peer.draw();
    out = compare(fb, peer.pixels);
    if (const char* dump = std::getenv("MORSEL_BENCH_FRAME")) {
        write_png(std::string(dump) + ".ours.png", fb.image());
        Texture t{kW, kH, {}};
        for (int y = 0; y < kH; ++y)
            t.rgba.insert(t.rgba.end(), peer.pixels.begin() + ptrdiff_t(size_t(kH - 1 - y) * kW * 4),
                          peer.pixels.begin() + ptrdiff_t(size_t(kH - y) * kW * 4));
        write_png(std::string(dump) + ".llvmpipe.png", t);
    }
    if (out.coverage < kMinCoverage || out.colour > kMaxColour) {
        char why[128];
        std::snprintf(why, sizeof why, "the pictures differ: %.1f%% coverage agrees, colour off by %.1f",
                      out.coverage * 100, out.colour);
        state.SkipWithError(why);
        return false;
    }
    return true;
}

void report(benchmark::State& state, const Likeness& l) {
    state.counters["coverage_agrees"] = l.coverage;
    state.counters["colour_diff"] = l.colour;
    state.counters["meshes"] = double(table().pieces.size());
}

void BM_PeerRaster_Ours(benchmark::State& state) {
    Likeness l;
    if (!same_picture(state, l)) return;
    Framebuffer fb(kW, kH);
    for (auto _ : state) {
        draw_ours(fb);
        benchmark::DoNotOptimize(fb.image().rgba.data());
    }
    report(state, l);
}

void BM_PeerRaster_Llvmpipe(benchmark::State& state) {
    Likeness l;
    if (!same_picture(state, l)) return;
    Peer& p = peer();
    for (auto _ : state) p.draw();
    report(state, l);
}

}  // namespace

// Names read by scripts/bench peers: ".../ours" against ".../llvmpipe".
BENCHMARK(BM_PeerRaster_Ours)->Name("PeerRaster/table_540x960/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerRaster_Llvmpipe)->Name("PeerRaster/table_540x960/llvmpipe")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
