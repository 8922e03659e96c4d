// Times the software renderer on a portrait 540 x 960 frame: ~200 primitives, particles and a
// UI layer (rects, fills, a textured image, text), and the PNG encode of a capture.
// Not a test: numbers only. Run the release build: build/release/bench_render_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/render/render.hpp"

using namespace morsel;
using namespace morsel::render;

namespace {

// The framebuffers and the projection follow these two, but the rectangles and sprite positions
// below are plain pixel numbers laid out for 540 x 960; only the top bar takes its width from kW.
// Another size needs that layout redone.
constexpr int kW = 540, kH = 960;

// Filled by position with braces in Scene's constructor, so the field order matters.
struct Item {
    Primitive shape;
    Mat4 model;
    Color color;
    Shading shading;
};

// Everything drawn is fixed at construction, and the drawing methods are const. Each benchmark
// therefore draws the same picture on every iteration, and timings from separate runs compare like
// with like.
struct Scene {
    Mat4 view = view_matrix({0, 6.5f, -9}, Quat::euler({32, 0, 0}));
    // The aspect ratio comes from the frame size (540 / 960 = 0.5625), so shapes keep their
    // proportions if the size changes.
    Mat4 proj = perspective(60, float(kW) / float(kH), 0.3f, 60);
    Light light{{0.35f, -1, 0.55f}, {0.9f, 0.9f, 0.85f, 1}, {0.3f, 0.3f, 0.35f, 1}};
    std::vector<Item> items;
    Texture texture;

    Scene() {
        // A 14 x 14 grid of food-sized things on a tabletop, plus the table: 197 meshes.
        items.push_back(
            {Primitive::box, model_matrix({0, -0.6f, 4}, {}, {16, 0.4f, 16}), {0.55f, 0.4f, 0.3f, 1}, Shading::flat});
        const Primitive cycle[] = {Primitive::sphere,  Primitive::box,    Primitive::sphere, Primitive::cylinder,
                                   Primitive::capsule, Primitive::sphere, Primitive::box};
        uint32_t seed = 7;
        // A linear congruential generator that wraps at 32 bits. The low bits of such a generator
        // repeat quickly, so the top 24 are used; a float holds 24 bits exactly, which keeps the
        // result in 0 to just under 1. From seed 7 the first state is 1025555898, giving about
        // 0.239 and a first size s of about 0.42.
        auto rnd = [&] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1 << 24);
        };
        for (int z = 0; z < 14; ++z)
            for (int x = 0; x < 14; ++x) {
                // A row of 14 holds the cycle of seven twice: 6 spheres, 4 boxes, 2 cylinders and
                // 2 capsules. Each row starts three further along, so row 1 begins with the
                // cylinder and columns mix shapes too.
                Primitive p = cycle[(x + z * 3) % 7];
                float s = 0.35f + 0.3f * rnd();
                Vec3 scale = p == Primitive::cylinder || p == Primitive::capsule ? Vec3{s, s * 0.6f, s} : Vec3{s, s, s};
                // x runs from -6.5 to 6.5 and z from -2.5 to 10.5, which centres the grid on the
                // table at x 0, z 4.
                Vec3 pos{-6.5f + float(x) * 1.0f, 0, -2.5f + float(z) * 1.0f};
                // Braced initializers are evaluated left to right, so the draws are taken in a
                // fixed order: turn, red, green, blue, after the size above. Adding or moving a
                // rnd() call changes every later item, and with it the picture being timed.
                items.push_back({p,
                                 model_matrix(pos, Quat::euler({0, rnd() * 360, 0}), scale),
                                 {0.4f + 0.6f * rnd(), 0.4f + 0.5f * rnd(), 0.3f + 0.4f * rnd(), 1},
                                 p == Primitive::box ? Shading::flat : Shading::gouraud});
            }
        texture.width = texture.height = 64;
        texture.rgba.resize(64 * 64 * 4);
        for (int i = 0; i < 64 * 64; ++i) {
            // Squares of 8 x 8 pixels: pixel 0 is dark (90), pixel 8 light (230), and pixel 520,
            // at column 8 of row 8, dark again because 1 + 1 is even.
            bool check = ((i % 64) / 8 + (i / 64) / 8) % 2;
            uint8_t v = check ? 230 : 90;
            texture.rgba[size_t(i) * 4 + 0] = v;
            texture.rgba[size_t(i) * 4 + 1] = uint8_t(v / 2);
            texture.rgba[size_t(i) * 4 + 2] = 40;
            texture.rgba[size_t(i) * 4 + 3] = 255;
        }
    }

    // Does not clear, so the caller must do it first. The table is the first item and goes down
    // before the food.
    void meshes(Framebuffer& fb) const {
        for (const Item& it : items)
            draw_mesh(fb, primitive_mesh(it.shape), it.model, view, proj, it.color, light, {.shading = it.shading});
    }

    void particles(Framebuffer& fb) const {
        // Positions come from the index alone, with no random state. 37 shares no factor with 420,
        // nor 53 with 300, so no two of the 40 sprites share an x or a y. Sprite 12 has x = 60 +
        // 444 % 420 = 84.
        for (int i = 0; i < 40; ++i)
            draw_sprite(fb, {.x = float(60 + (i * 37) % 420),
                             .y = float(300 + (i * 53) % 300),
                             .size = float(4 + i % 6),
                             .color = {1, 0.9f, 0.4f, 0.7f},
                             .shape = i % 3 ? SpriteShape::circle : SpriteShape::square,
                             .depth = 0.5f});
    }

    // Later calls paint over earlier ones, so each backing goes before what sits on it: bar before
    // text, dark track before the green fill inset 4 pixels within it, button before label.
    void ui(Framebuffer& fb) const {
        fill_rect(fb, {0, 0, kW, 110}, {0.1f, 0.1f, 0.15f, 0.75f});
        draw_text(fb, {.text = "LEVEL 12",
                       .rect = {20, 20, 250, 70},
                       .color = {1, 1, 1, 1},
                       .scale = 5,
                       .valign = TextVAlign::middle});
        draw_text(fb, {.text = "1,250",
                       .rect = {300, 20, 220, 70},
                       .color = {1, 0.85f, 0.2f, 1},
                       .scale = 5,
                       .align = TextAlign::right,
                       .valign = TextVAlign::middle});
        draw_image(fb, {.rect = {40, 130, 460, 36}, .color = {0.2f, 0.2f, 0.2f, 0.8f}});
        draw_image(fb, {.rect = {44, 134, 452, 28},
                        .color = {0.3f, 0.85f, 0.35f, 1},
                        .texture = nullptr,
                        .fill = {FillMethod::horizontal, 0.62f, 0}});
        draw_image(fb, {.rect = {420, 190, 90, 90},
                        .color = {1, 1, 1, 0.9f},
                        .texture = nullptr,
                        .fill = {FillMethod::radial, 0.4f, 2}});
        // The 64-pixel texture goes into a 160-pixel square, so this call scales by 2.5 rather
        // than copying pixels one to one.
        blit(fb, texture, {30, 190, 160, 160});
        for (int i = 0; i < 3; ++i) {
            // Buttons 150 wide at a pitch of 170 leave gaps of 20, starting at x 30, 200 and 370.
            Rect b{float(30 + i * 170), 800, 150, 120};
            fill_rect(fb, b, {0.95f, 0.55f, 0.2f, 1});
            draw_text(fb, {.text = i == 0   ? "Cook"
                                   : i == 1 ? "Serve"
                                            : "Shop",
                           .rect = b,
                           .color = {1, 1, 1, 1},
                           .scale = 4,
                           .align = TextAlign::centre,
                           .valign = TextVAlign::middle});
        }
        draw_text(fb, {.text = "Tap and hold the knife to slice, then drag each piece onto the plate.",
                       .rect = {30, 690, 480, 100},
                       .color = {0.05f, 0.05f, 0.1f, 1},
                       .scale = 3,
                       .align = TextAlign::centre});
    }
};

// Built on the first call, which keeps construction out of the timed loops: each benchmark takes
// its reference before looping.
const Scene& scene() {
    static const Scene s;
    return s;
}

void BM_FullFrame(benchmark::State& state) {
    const Scene& s = scene();
    Framebuffer fb(kW, kH);
    int64_t tris = 0;
    // Counts the triangles submitted, before any are culled or clipped, and does so outside the
    // timed loop.
    for (const Item& it : s.items) tris += int64_t(primitive_mesh(it.shape).triangle_count());
    for (auto _ : state) {
        // Clearing is part of the timed frame. Without it, each iteration would draw over the
        // previous picture instead of starting afresh.
        fb.clear({0.55f, 0.75f, 0.95f, 1});
        s.meshes(fb);
        s.particles(fb);
        s.ui(fb);
        benchmark::DoNotOptimize(fb.image().rgba.data());
    }
    state.counters["meshes"] = double(s.items.size());
    state.counters["triangles"] = double(tris);
}
BENCHMARK(BM_FullFrame)->Unit(benchmark::kMillisecond);

// This and BM_UiOnly split the full frame in two, but each pays for its own clear, so their sum
// counts one clear more than BM_FullFrame.
void BM_MeshesOnly(benchmark::State& state) {
    const Scene& s = scene();
    Framebuffer fb(kW, kH);
    for (auto _ : state) {
        fb.clear();
        s.meshes(fb);
        benchmark::DoNotOptimize(fb.image().rgba.data());
    }
}
BENCHMARK(BM_MeshesOnly)->Unit(benchmark::kMillisecond);

void BM_UiOnly(benchmark::State& state) {
    const Scene& s = scene();
    Framebuffer fb(kW, kH);
    for (auto _ : state) {
        fb.clear();
        s.particles(fb);
        s.ui(fb);
        benchmark::DoNotOptimize(fb.image().rgba.data());
    }
}
BENCHMARK(BM_UiOnly)->Unit(benchmark::kMillisecond);

void BM_CapturePng(benchmark::State& state) {
    const Scene& s = scene();
    Framebuffer fb(kW, kH);
    fb.clear({0.55f, 0.75f, 0.95f, 1});
    s.meshes(fb);
    s.ui(fb);
    size_t bytes = 0;
    // The benchmark argument is cast straight to the enum, so the Arg values at registration must
    // be DeflateMode values.
    const auto mode = static_cast<DeflateMode>(state.range(0));  // 1 fixed (files), 2 fast (photos)
    for (auto _ : state) {
        auto png = encode_png(fb.image(), {.mode = mode});
        // The image does not change between iterations, so the last size stands for them all and
        // can be weighed against the mode's time.
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["png_bytes"] = double(bytes);
}
BENCHMARK(BM_CapturePng)->ArgName("mode")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Reading a capture back, as the reference-image tests and the photo check do.
void BM_ReadPng(benchmark::State& state) {
    Framebuffer fb(kW, kH);
    fb.clear({0.55f, 0.75f, 0.95f, 1});
    scene().meshes(fb);
    scene().ui(fb);
    // Encoded once, outside the loop, so only decoding is timed; the mode decides which kind of
    // compressed stream is read.
    const auto png = encode_png(fb.image(), {.mode = static_cast<DeflateMode>(state.range(0))});
    for (auto _ : state) {
        auto image = decode_png(png);
        benchmark::DoNotOptimize(image->rgba.data());
    }
}
BENCHMARK(BM_ReadPng)->ArgName("mode")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Writes the benchmark frame to a file so it can be looked at: MORSEL_BENCH_FRAME=path.png
struct DumpFrame {
    // Runs while globals are initialized, before main, so the picture is written whatever
    // benchmarks are selected. The drawing steps repeat those of BM_FullFrame and must be changed
    // along with them for the file to show the timed frame.
    DumpFrame() {
        if (const char* path = std::getenv("MORSEL_BENCH_FRAME")) {
            Framebuffer fb(kW, kH);
            fb.clear({0.55f, 0.75f, 0.95f, 1});
            scene().meshes(fb);
            scene().particles(fb);
            scene().ui(fb);
            write_png(path, fb.image());
        }
    }
} dump_frame;

}  // namespace

BENCHMARK_MAIN();
