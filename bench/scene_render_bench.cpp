// Times one window frame through SceneRenderer at 540 x 960 (the window's drawing size): the
// busiest shipped scene as the content has it (and the key that lets a resting frame go undrawn), and a stand-in scene
// of ~200 primitives, a face with blend-shape dents, particles and a user interface, for when the shipped scenes are
// small. Not a test: numbers only. Run the release build: build/release/bench_scene_render_bench
// (MORSEL_BENCH_FRAME=dir writes each benchmark's frame there as a PNG to look at).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <vector>

#include "app/host.hpp"
#include "engine/camera.hpp"
#include "engine/components.hpp"
#include "engine/engine_types.hpp"
#include "engine/render/scene_renderer.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"

using namespace morsel;
using namespace morsel::render;

namespace {

constexpr int kW = 540, kH = 960;

void dump(const char* name, const Framebuffer& fb) {
    if (const char* dir = std::getenv("MORSEL_BENCH_FRAME"))
        write_png(std::filesystem::path(dir) / (std::string(name) + ".png"), fb.image());
}

void report(benchmark::State& state, const SceneStats& s) {
    state.counters["meshes"] = s.meshes;
    state.counters["triangles"] = s.triangles;
    state.counters["deformed"] = s.deformed;
    state.counters["sprites"] = s.sprites;
    state.counters["ui"] = s.ui;
    state.counters["pixels"] = static_cast<double>(s.pixels);
}

// ---- the shipped content ----

struct Shipped {
    std::unique_ptr<app::RunnerHost> host;
    std::string scene;
};

// Runs the game a number of frames, services first, as the runner does.
void settle(app::RunnerHost& host, int frames) {
    for (int i = 0; i < frames; ++i) {
        host.before_frame();
        host.world().step(1.f / 60);
    }
}

// Times one frame of the world as it stands, then reports and (on request) saves it.
void time_frames(benchmark::State& state, World& w, const char* dump_name, const SceneDrawOptions& options = {}) {
    SceneRenderer r;
    Framebuffer fb(kW, kH);
    // One frame first: textures are made on first sight, a cost of loading, not of each frame.
    SceneStats st = r.draw(w, fb, options);
    for (auto _ : state) {
        st = r.draw(w, fb, options);
        benchmark::DoNotOptimize(fb.image().rgba.data());
    }
    report(state, st);
    dump(dump_name, fb);
}

Shipped& shipped() {
    static Shipped s = [] {
        Shipped out;
        app::HostOptions o;
        o.content_dir = MORSEL_SOURCE_CONTENT;
        o.prefs_path = ":memory:";
        std::string error;
        // The game's warnings (no ads offline and the like) are no part of the numbers.
        std::ostringstream quiet;
        auto* old = std::cerr.rdbuf(quiet.rdbuf());
        out.host = app::default_hooks().make_host(o, error);
        if (!out.host) {
            std::cerr.rdbuf(old);
            std::cerr << "bench: " << error << "\n";
            std::exit(1);
        }
        World& w = out.host->world();
        SceneRenderer r;
        Framebuffer fb(kW, kH);
        int best = -1;
        for (const std::string& name : w.settings().build_list) {
            if (!w.load_scene_now(name)) continue;
            settle(*out.host, 30);
            SceneStats st = r.draw(w, fb);
            int busy = st.triangles + st.ui * 100 + st.sprites * 10;
            if (busy > best) best = busy, out.scene = name;
        }
        w.load_scene_now(out.scene);
        settle(*out.host, 30);
        std::cerr.rdbuf(old);
        return out;
    }();
    return s;
}

void BM_BusiestShippedScene(benchmark::State& state) {
    Shipped& s = shipped();
    time_frames(state, s.host->world(), "shipped");
    state.SetLabel(s.scene);
}
BENCHMARK(BM_BusiestShippedScene)->Unit(benchmark::kMillisecond);

// What a resting frame costs the window instead of a draw: the key of everything the draw reads.
void BM_BusiestShippedSceneKey(benchmark::State& state) {
    Shipped& s = shipped();
    SceneRenderer r;
    std::vector<uint64_t> key;
    for (auto _ : state) {
        r.frame_key(s.host->world(), kW, kH, key);
        benchmark::DoNotOptimize(key.data());
    }
    state.counters["words"] = static_cast<double>(key.size());
    state.SetLabel(s.scene);
}
BENCHMARK(BM_BusiestShippedSceneKey)->Unit(benchmark::kMicrosecond);

// The same frame with the look's costly parts switched off one by one, to see what each costs:
// 0 all on, 1 one sample a pixel, 2 no shadows, 3 no textures, 4 none of them.
void BM_BusiestShippedSceneParts(benchmark::State& state) {
    Shipped& s = shipped();
    SceneDrawOptions o;
    int off = static_cast<int>(state.range(0));
    o.samples = off == 1 || off == 4 ? 1 : 4;
    o.shadows = off != 2 && off != 4;
    o.textures = off != 3 && off != 4;
    time_frames(state, s.host->world(), "shipped_parts", o);
    state.SetLabel(s.scene);
}
BENCHMARK(BM_BusiestShippedSceneParts)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The meal as the player sees it mid-game: the eat view open on the sandwich day, the girl, the
// dish, the plate and the meal's interface (the shipped bench scene opens it directly).
void BM_ShippedMealView(benchmark::State& state) {
    Shipped& s = shipped();
    World& w = s.host->world();
    if (!w.load_scene_now("mealtest")) {
        state.SkipWithError("no mealtest scene");
        return;
    }
    Object* day = w.find("sandwichday");
    if (!day) {
        state.SkipWithError("no sandwichday button");
        return;
    }
    s.host->click(*day);
    settle(*s.host, 60);
    time_frames(state, w, "meal");
    w.load_scene_now(s.scene);
}
BENCHMARK(BM_ShippedMealView)->Unit(benchmark::kMillisecond);

// ---- a stand-in for a full cooking scene ----

struct Kitchen {
    World world;
    Kitchen() : world(ProjectSettings{}) {
        register_engine_types();
        register_render_types();
        Object* cam = world.create_object("Main Camera");
        cam->set_tag("MainCamera");
        cam->set_position({0, 6.5f, -9});
        cam->set_euler_angles({32, 0, 0});
        cam->add_component<Camera>();
        Object* sun = world.create_object("Sun");
        sun->set_euler_angles({50, -30, 0});
        sun->add_component<morsel::Light>();

        auto mat = [](Color c) { return std::make_shared<Material>(Material{"m", c}); };
        auto mesh = [](const char* p) { return std::make_shared<Mesh>(Mesh{p, p, 0}); };
        Object* table = world.create_object("table");
        table->set_position({0, -0.6f, 4});
        table->set_local_scale({16, 0.4f, 16});
        table->add_component<MeshFilter>()->mesh = mesh("box");
        table->add_component<MeshRenderer>()->materials = {mat({0.6f, 0.42f, 0.26f, 1})};
        const char* cycle[] = {"sphere", "box", "sphere", "cylinder", "capsule", "sphere", "box"};
        uint32_t seed = 7;
        auto rnd = [&] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1 << 24);
        };
        // 14 x 14 pieces on plates, grouped under one parent as a dish would be.
        Object* dish = world.create_object("dish");
        for (int z = 0; z < 14; ++z)
            for (int x = 0; x < 14; ++x) {
                Object* o = world.create_object("piece", dish);
                float s = 0.35f + 0.3f * rnd();
                o->set_local_position({-6.5f + float(x), 0, -2.5f + float(z)});
                o->set_local_euler_angles({0, rnd() * 360, 0});
                o->set_local_scale({s, s, s});
                o->add_component<MeshFilter>()->mesh = mesh(cycle[(x + z * 3) % 7]);
                o->add_component<MeshRenderer>()->materials = {
                    mat({0.4f + 0.6f * rnd(), 0.4f + 0.5f * rnd(), 0.3f + 0.4f * rnd(), z == 13 ? 0.6f : 1.f})};
            }
        Object* face = world.create_object("girl");
        face->set_position({0, 2.5f, 6});
        face->set_local_scale({2.5f, 2.5f, 2.5f});
        auto* skin = face->add_component<SkinnedMeshRenderer>();
        skin->mesh = std::make_shared<Mesh>(Mesh{"face", "sphere", 4});
        skin->materials = {mat({0.98f, 0.8f, 0.68f, 1})};
        parse_dent_map(nlohmann::json::parse(
                           R"([{"shape": 0, "y": -0.2, "half_width": 0.2, "half_height": 0.1, "depth": 0.3},
                               {"shapes": [1, 2], "x": 0.25, "y": -0.05, "half_width": 0.15, "half_height": 0.15,
                                "depth": -0.12}])"),
                       face->add_component<BlendShapeDents>()->dents);
        skin->set_blend_shape_weight(0, 60);
        skin->set_blend_shape_weight(1, 100);
        for (int i = 0; i < 3; ++i) {
            Object* p = world.create_object("steam");
            p->set_position({-2.f + 2.f * float(i), 0.5f, 2});
            p->add_component<ParticleSystem>()->play();
        }

        auto ui = [&](const char* name, float x, float y, float w, float h, Color c) {
            Image* img = world.create_object(name)->add_component<Image>();
            img->rect_x = x, img->rect_y = y, img->rect_w = w, img->rect_h = h;
            img->color = c;
            return img;
        };
        auto label = [&](const char* text, float x, float y, float w, float h, int size) {
            Text* t = world.create_object("label")->add_component<Text>();
            t->rect_x = x, t->rect_y = y, t->rect_w = w, t->rect_h = h;
            t->text = text;
            t->font_size = size;
            t->color = {1, 1, 1, 1};
            t->alignment = morsel::TextAlign::MiddleCenter;
        };
        ui("topbar", 0, 0, 1080, 220, {0.1f, 0.1f, 0.15f, 0.75f});
        label("DAY 12", 40, 40, 500, 140, 96);
        label("1,250", 600, 40, 440, 140, 96);
        ui("barback", 80, 260, 920, 72, {0.2f, 0.2f, 0.2f, 0.8f});
        Image* bar = ui("bar", 88, 268, 904, 56, {0.3f, 0.85f, 0.35f, 1});
        bar->image_type = ImageType::Filled;
        bar->set_fill_amount(0.62f);
        Image* ring = ui("ring", 840, 380, 180, 180, {1, 1, 1, 0.9f});
        ring->image_type = ImageType::Filled;
        ring->fill_method = morsel::FillMethod::Radial;
        ring->set_fill_amount(0.4f);
        for (int i = 0; i < 3; ++i) {
            ui("button", float(60 + i * 340), 1600, 300, 240, {0.95f, 0.55f, 0.2f, 1})
                ->object()
                .add_component<Button>();
            label(i == 0 ? "Cook" : i == 1 ? "Serve" : "Shop", float(60 + i * 340), 1600, 300, 240, 80);
        }
        label("Tap and hold the knife to slice, then drag each piece onto the plate.", 60, 1380, 960, 200, 56);
        world.step_frames(30);
    }
};

void BM_StandInScene(benchmark::State& state) {
    static Kitchen k;
    time_frames(state, k.world, "stand_in");
}
BENCHMARK(BM_StandInScene)->Unit(benchmark::kMillisecond);

// A photo of the same scene through the capture path (no user interface).
void BM_StandInCapture(benchmark::State& state) {
    static Kitchen k;
    SceneRenderer r;
    Camera* cam = Camera::main(k.world);
    for (auto _ : state) {
        auto t = r.capture(k.world, &cam->object(), kW, kH);
        benchmark::DoNotOptimize(t->rgba.data());
    }
}
BENCHMARK(BM_StandInCapture)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
