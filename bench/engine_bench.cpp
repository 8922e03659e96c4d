// Engine benchmarks: the tween pass alone, a routine resume against a plain member call, one frame
// of a stress scene, physics steps alone, and churn frames that must not touch the heap. Every benchmark reports
// allocs_per_iter (heap allocations per timed iteration). Run from the release preset.
#include <benchmark/benchmark.h>

#include <chrono>
#include <limits>
#include <memory>
#include <vector>

#include "bench/alloc_counter.hpp"
#include "engine/camera.hpp"
#include "engine/graphic.hpp"
#include "engine/physics.hpp"
#include "engine/tween.hpp"
#include "engine/world.hpp"

using namespace morsel;

namespace {

using Clock = std::chrono::steady_clock;
constexpr float kFrame = 1.f / 60;

void report_allocations(benchmark::State& state, uint64_t before) {
    state.counters["allocs_per_iter"] =
        benchmark::Counter(static_cast<double>(bench::allocations() - before), benchmark::Counter::kAvgIterations);
}

struct Gauge : Component {
    float level = 0;
};

// ---- 1. the tween pass: 64,000 running float tweens advanced by one frame ----

void BM_TweenPass_FloatTweens(benchmark::State& state) {
    constexpr int kTweens = 64000;
    const int targets = static_cast<int>(state.range(0));
    World world;
    std::vector<Gauge*> gauges;
    for (int i = 0; i < targets; ++i) gauges.push_back(world.create_object("g")->add_component<Gauge>());
    TweenService& tweens = world.tweens();
    for (int i = 0; i < kTweens; ++i)
        tweens.value(
            Ref<Gauge>(gauges[static_cast<size_t>(i % targets)]), [](Gauge& g) { return g.level; },
            [](Gauge& g, float v) { g.level = v; }, 1.f, 1.f + (i % 8) * 0.25f,
            {.loops = -1, .loop_type = LoopType::Yoyo});
    for (int i = 0; i < 10; ++i) tweens.advance(kFrame);
    uint64_t before = bench::allocations();
    for (auto _ : state) tweens.advance(kFrame);
    report_allocations(state, before);
    state.counters["tweens"] = static_cast<double>(tweens.running());
    state.counters["per_tween"] =
        benchmark::Counter(kTweens, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TweenPass_FloatTweens)->ArgName("targets")->Arg(64000)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The same pass with transform tweens (local position on 64,000 objects), for comparison.
void BM_TweenPass_LocalMoveTweens(benchmark::State& state) {
    constexpr int kTweens = 64000;
    World world;
    TweenService& tweens = world.tweens();
    for (int i = 0; i < kTweens; ++i)
        tweens.local_move(world.create_object("o"), {1, 2, 3}, 1.f + (i % 8) * 0.25f,
                          {.loops = -1, .loop_type = LoopType::Yoyo});
    for (int i = 0; i < 10; ++i) tweens.advance(kFrame);
    uint64_t before = bench::allocations();
    for (auto _ : state) tweens.advance(kFrame);
    report_allocations(state, before);
    state.counters["per_tween"] =
        benchmark::Counter(kTweens, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TweenPass_LocalMoveTweens)->Unit(benchmark::kMicrosecond);

// The pass against two hand-written loops over the same 64,000 yoyo tweens, timed in the same
// iterations so their ratio holds under any load: out-quad over contiguous floats, and the same
// with each tween's loop and yoyo bookkeeping. The service also checks targets, reads ease and
// kind per tween, and keeps creation order.
struct PlainTweens {
    std::vector<double> elapsed;
    std::vector<float> duration, inv_duration, from, to, out;
    std::vector<uint8_t> backwards;
};

__attribute__((noinline)) void plain_out_quad(PlainTweens& p, double dt) {
    const size_t n = p.out.size();
    for (size_t i = 0; i < n; ++i) {
        p.elapsed[i] += dt;
        float t = static_cast<float>(p.elapsed[i]) * p.inv_duration[i];
        t = t > 1 ? 1 : t;
        p.out[i] = p.from[i] + (p.to[i] - p.from[i]) * (t * (2 - t));
    }
}

__attribute__((noinline)) void plain_out_quad_yoyo(PlainTweens& p, double dt) {
    const size_t n = p.out.size();
    for (size_t i = 0; i < n; ++i) {
        double e = p.elapsed[i] + dt;
        while (e + 1e-6 >= p.duration[i]) {
            p.backwards[i] ^= 1;
            e = e > p.duration[i] ? e - p.duration[i] : 0;
        }
        p.elapsed[i] = e;
        float t = static_cast<float>(e) * p.inv_duration[i];
        if (p.backwards[i]) t = 1 - t;
        p.out[i] = p.from[i] + (p.to[i] - p.from[i]) * (t * (2 - t));
    }
}

void BM_TweenPassVsPlainLoops(benchmark::State& state) {
    constexpr size_t kTweens = 64000;
    // Set up as BM_TweenPass_FloatTweens is, so the pass's figure is the same here.
    World world;
    std::vector<Gauge*> gauges;
    for (size_t i = 0; i < kTweens; ++i) gauges.push_back(world.create_object("g")->add_component<Gauge>());
    PlainTweens plain;
    for (size_t i = 0; i < kTweens; ++i) {
        float d = 1.f + static_cast<float>(i % 8) * 0.25f;
        world.tweens().value(
            Ref<Gauge>(gauges[i]), [](Gauge& g) { return g.level; }, [](Gauge& g, float v) { g.level = v; }, 1.f, d,
            {.loops = -1, .loop_type = LoopType::Yoyo});
        plain.elapsed.push_back(0);
        plain.duration.push_back(d);
        plain.inv_duration.push_back(1 / d);
        plain.from.push_back(0);
        plain.to.push_back(1);
        plain.out.push_back(0);
        plain.backwards.push_back(0);
    }
    TweenService& tweens = world.tweens();
    for (int i = 0; i < 10; ++i) tweens.advance(kFrame);
    Clock::duration pass{}, quad{}, yoyo{};
    uint64_t before = bench::allocations();
    for (auto _ : state) {
        auto t0 = Clock::now();
        tweens.advance(kFrame);
        auto t1 = Clock::now();
        plain_out_quad(plain, kFrame);
        auto t2 = Clock::now();
        plain_out_quad_yoyo(plain, kFrame);
        auto t3 = Clock::now();
        pass += t1 - t0;
        quad += t2 - t1;
        yoyo += t3 - t2;
        benchmark::DoNotOptimize(plain.out.data());
    }
    report_allocations(state, before);
    double per = static_cast<double>(state.iterations()) * kTweens;
    auto ns = [per](Clock::duration d) { return std::chrono::duration<double, std::nano>(d).count() / per; };
    state.counters["pass_ns"] = ns(pass);
    state.counters["plain_ns"] = ns(quad);
    state.counters["yoyo_ns"] = ns(yoyo);
    state.counters["vs_plain"] = ns(pass) / ns(quad);
    state.counters["vs_yoyo"] = ns(pass) / ns(yoyo);
}
BENCHMARK(BM_TweenPassVsPlainLoops)->Unit(benchmark::kMicrosecond);

// ---- 2. a routine resume against a plain member-function call ----

struct Stepper : Behaviour {
    uint64_t count = 0;
    Routine loop() {
        for (;;) {
            ++count;
            co_await next_frame();
        }
    }
    // The same work as one step of loop(), as an ordinary call that cannot be inlined away.
    __attribute__((noinline)) void step() {
        ++count;
        asm volatile("" ::: "memory");
    }
};

void BM_RoutineResumeVsCall(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    World world;
    std::vector<Stepper*> steppers;
    for (size_t i = 0; i < n; ++i) {
        auto* s = world.create_object("s")->add_component<Stepper>();
        s->start_routine(s->loop());
        steppers.push_back(s);
    }
    // The same routines resumed by hand, without the scheduler's bookkeeping.
    std::vector<Routine::Handle> raw;
    for (auto* s : steppers) {
        Routine::Handle h = s->loop().release();
        h.promise().scheduler = &world.scheduler();
        raw.push_back(h);
    }
    Scheduler& scheduler = world.scheduler();
    Time& time = world.time();
    Clock::duration resumed{}, called{}, raw_resumed{};
    uint64_t before = bench::allocations();
    for (auto _ : state) {
        auto t0 = Clock::now();
        ++time.frame;  // every routine waits for the next frame: all are due
        scheduler.resume_due();
        auto t1 = Clock::now();
        for (auto* s : steppers) s->step();
        auto t2 = Clock::now();
        for (auto h : raw) h.resume();
        auto t3 = Clock::now();
        resumed += t1 - t0;
        called += t2 - t1;
        raw_resumed += t3 - t2;
    }
    report_allocations(state, before);
    for (auto h : raw) h.destroy();
    double per = static_cast<double>(state.iterations()) * static_cast<double>(n);
    auto ns = [per](Clock::duration d) { return std::chrono::duration<double, std::nano>(d).count() / per; };
    state.counters["resume_ns"] = ns(resumed);
    state.counters["call_ns"] = ns(called);
    state.counters["ratio"] = ns(resumed) / ns(called);
    state.counters["raw_resume_ns"] = ns(raw_resumed);
    state.counters["raw_ratio"] = ns(raw_resumed) / ns(called);
}
BENCHMARK(BM_RoutineResumeVsCall)->ArgName("routines")->Arg(200)->Arg(10000)->Unit(benchmark::kMicrosecond);

// ---- 3. one frame of a stress scene ----

struct Ticker : Behaviour {
    float phase = 0;
    void on_frame_tick() override { phase += world().time().delta; }
};

// A root's behaviour: a routine that wakes every half second or so and asks, through a delayed
// call, for a short pulse tween, as station behaviours do.
struct Worker : Behaviour {
    float period = 0.5f;
    int pulses = 0;
    void on_start() override { start_routine(patrol()); }
    Routine patrol() {
        for (;;) {
            co_await wait(period);
            invoke("pulse", 0.05f);
        }
    }
    void pulse() {
        world().tweens().scale(&object(), {1.1f, 1.1f, 1.1f}, 0.1f,
                               {.loops = 2, .loop_type = LoopType::Yoyo, .on_complete = [this] { ++pulses; }});
    }
};

struct StressScene {
    World world;
    // 2,000 objects by default; larger layouts keep the same shares of tweens and volumes.
    explicit StressScene(int objects = 2000) {
        static bool registered = (registry().add<Worker>("BenchWorker").op("pulse", &Worker::pulse), true);
        (void)registered;
        const int kRoots = objects / 10, kChildren = 9;
        const int kInfinite = objects * 925 / 2000, kVolumes = objects / 20;
        int infinite = 0;
        for (int r = 0; r < kRoots; ++r) {
            Object* root = world.create_object("root");
            root->set_local_position({static_cast<float>(r % 20), 0, static_cast<float>(r / 20)});
            root->add_component<Worker>()->period = 0.4f + 0.001f * static_cast<float>(r);
            root->add_component<Ticker>();
            for (int c = 0; c < kChildren; ++c) {
                Object* o = world.create_object("child", root);
                o->set_local_position({0, 0.1f * static_cast<float>(c), 0});
                o->add_component<Ticker>();
                if (infinite >= kInfinite) continue;  // ~75 pulse tweens run at any time on top of these
                float d = 0.5f + 0.01f * static_cast<float>(infinite % 50);
                TweenOptions loop{.loops = -1, .loop_type = LoopType::Yoyo};
                switch (infinite % 6) {
                    case 0:
                    case 1:
                    case 2: world.tweens().local_move(o, {0, 1, 0.5f}, d, loop); break;
                    case 3: world.tweens().local_rotate(o, {0, 180, 0}, d, loop); break;
                    case 4: world.tweens().scale(o, {0.5f, 0.5f, 0.5f}, d, loop); break;
                    case 5: world.tweens().fade(o->add_component<Graphic>(), 0, d, loop); break;
                }
                ++infinite;
            }
        }
        // 100 collision volumes on moving children, a fifth of them triggers, so contacts come and go.
        int volumes = 0;
        for (Object* root : world.roots()) {
            for (Object* child : root->children()) {
                if (volumes == kVolumes) break;
                Collider* c = volumes % 2 ? static_cast<Collider*>(child->add_component<SphereCollider>())
                                          : static_cast<Collider*>(child->add_component<BoxCollider>());
                c->is_trigger = volumes % 5 == 0;
                ++volumes;
            }
        }
        Object* cam = world.create_object("Main Camera");
        cam->set_tag("MainCamera");
        cam->set_local_position({10, 0.5f, -20});  // the centre ray runs through the volumes
        cam->add_component<Camera>();
    }
};

void BM_StressSceneFrame(benchmark::State& state) {
    StressScene scene;
    World& world = scene.world;
    world.step_frames(600);  // ten seconds: pools and lists reach their working size
    uint64_t before = bench::allocations();
    size_t tweens = 0, routines = 0;
    size_t hits = 0;
    for (auto _ : state) {
        world.step(kFrame);
        hits += world.physics().raycast_screen(540, 960) != nullptr;  // one pointer ray a frame
        tweens += world.tweens().running();
        routines += world.scheduler().running();
    }
    report_allocations(state, before);
    double iters = static_cast<double>(state.iterations());
    state.counters["tweens"] = static_cast<double>(tweens) / iters;
    state.counters["routines"] = static_cast<double>(routines) / iters;
    state.counters["ray_hits"] = static_cast<double>(hits) / iters;
}
BENCHMARK(BM_StressSceneFrame)->Unit(benchmark::kMicrosecond);

// The same layout from 1,000 to 128,000 objects: the cost per object should stay flat.
void BM_StressScaleSweep(benchmark::State& state) {
    const int objects = static_cast<int>(state.range(0));
    StressScene scene(objects);
    World& world = scene.world;
    world.step_frames(120);
    uint64_t before = bench::allocations();
    for (auto _ : state) {
        world.step(kFrame);
        benchmark::DoNotOptimize(world.physics().raycast_screen(540, 960));
    }
    report_allocations(state, before);
    state.counters["ns_per_object"] = benchmark::Counter(static_cast<double>(state.iterations()) * objects * 1e-9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["candidate_pairs"] = static_cast<double>(world.physics().candidate_pairs());
    // The volumes fill the first roots' rows, so larger layouts pack them closer: contacts per
    // volume (physics' share of the frame) grow with the layout.
    state.counters["contacts_per_volume"] =
        static_cast<double>(world.physics().contact_count()) / static_cast<double>(objects / 20);
}
BENCHMARK(BM_StressScaleSweep)
    ->ArgName("objects")
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Arg(16000)
    ->Arg(32000)
    ->Arg(64000)
    ->Arg(128000)
    ->Unit(benchmark::kMicrosecond);

// ---- 3b. physics alone: the stress layout's volumes, and volumes that are mostly switched off ----

// One physics step of the stress layout (50 to 3,200 volumes), by the sweep alone or by the
// grid alone, so the two can be read side by side.
void BM_PhysicsStepScale(benchmark::State& state) {
    const int volumes = static_cast<int>(state.range(0));
    const bool sweep_only = state.range(1) == 0;
    StressScene scene(volumes * 20);
    World& world = scene.world;
    world.physics().set_grid_from(sweep_only ? std::numeric_limits<size_t>::max() : 0);
    world.step_frames(120);
    // A step only looks at what changed: between steps most volumes move a little, as the tweens
    // move them in the frame (a sixth of the children fade instead).
    std::vector<Object*> moving;
    size_t seen = 0;
    for (Object* root : world.roots())
        for (Object* child : root->children())
            if (child->get_component<Collider>() && seen++ % 6 != 5) moving.push_back(child);
    const float dt = world.time().fixed_delta;
    float nudge = 1e-3f;
    uint64_t before = bench::allocations();
    for (auto _ : state) {
        for (Object* o : moving) o->set_local_position(o->local_position() + Vec3{0, nudge, 0});
        nudge = -nudge;
        world.physics().step(dt);
    }
    report_allocations(state, before);
    state.counters["candidate_pairs"] = static_cast<double>(world.physics().candidate_pairs());
    state.counters["contacts"] = static_cast<double>(world.physics().contact_count());
    state.counters["ns_per_volume"] = benchmark::Counter(static_cast<double>(state.iterations()) * volumes * 1e-9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PhysicsStepScale)
    ->ArgNames({"volumes", "grid"})
    ->ArgsProduct({{50, 200, 400, 800, 1600, 3200}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// 4,000 volumes under 40 parents of which one is active: a step and a pointer ray should cost
// what the 100 live volumes cost, not what all of them do.
void BM_PhysicsFewLive(benchmark::State& state) {
    World world;
    for (int p = 0; p < 40; ++p) {
        Object* parent = world.create_object("shelf");
        parent->set_local_position({0, 0, static_cast<float>(p)});
        for (int i = 0; i < 100; ++i) {
            Object* o = world.create_object("item", parent);
            o->set_local_position({static_cast<float>(i % 10) * 1.5f, static_cast<float>(i / 10) * 1.5f, 0});
            auto* c = o->add_component<BoxCollider>();
            c->is_trigger = i % 5 == 0;
        }
        if (p > 0) parent->set_active(false);
    }
    world.step_frames(10);
    const float dt = world.time().fixed_delta;
    uint64_t before = bench::allocations();
    for (auto _ : state) {
        world.physics().step(dt);
        benchmark::DoNotOptimize(world.physics().raycast({5, 5, -10}, {0, 0, 1}));
    }
    report_allocations(state, before);
}
BENCHMARK(BM_PhysicsFewLive)->Unit(benchmark::kMicrosecond);

// A scene at rest: volumes on static bodies and plain ones, a fifth of them triggers, some of them
// touching, and nothing moves or changes. A step should cost next to nothing, whatever the count;
// with one trigger moving to and fro among them, it should cost what that one changes.
void BM_PhysicsResting(benchmark::State& state) {
    const int volumes = static_cast<int>(state.range(0));
    const bool one_moves = state.range(1) != 0;
    World world;
    for (int i = 0; i < volumes; ++i) {
        Object* o = world.create_object("still");
        // Pairs of volumes overlap, so kept contacts are part of the cost.
        o->set_local_position({static_cast<float>(i / 2 % 50) * 1.5f + 0.5f * static_cast<float>(i % 2),
                               static_cast<float>(i / 100) * 1.5f, 0});
        auto* c = o->add_component<BoxCollider>();
        c->is_trigger = i % 5 == 0;
        if (i % 3 == 0) o->add_component<Rigidbody>()->is_kinematic = true;
    }
    Object* mover = world.create_object("mover");
    mover->add_component<BoxCollider>()->is_trigger = true;
    world.step_frames(10);
    const float dt = world.time().fixed_delta;
    int at = 0;
    uint64_t before = bench::allocations();
    for (auto _ : state) {
        if (one_moves) {
            at = (at + 1) % 40;
            mover->set_local_position({static_cast<float>(at < 20 ? at : 40 - at) * 0.7f, 3, 0});
        }
        world.physics().step(dt);
    }
    report_allocations(state, before);
    state.counters["contacts"] = static_cast<double>(world.physics().contact_count());
}
BENCHMARK(BM_PhysicsResting)
    ->ArgNames({"volumes", "moving"})
    ->ArgsProduct({{1000, 4000, 16000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// ---- 4. churn: every frame starts and ends routines, delayed calls and tweens ----

struct Churner : Behaviour {
    int fired = 0, done = 0;
    void on_frame_tick() override {
        start_routine(one_frame());
        invoke("fire", 0);  // fires in this frame's delayed-call phase
        world().tweens().local_move_x(&object(), 1, 0, {.on_complete = [this] {
            ++done;
            // made in a completion step: runs next frame
            world().tweens().local_move_y(&object(), 1, 0.05f);
        }});
    }
    Routine one_frame() { co_await next_frame(); }
    void fire() { ++fired; }
};

void BM_ChurnFrame(benchmark::State& state) {
    static bool registered = (registry().add<Churner>("BenchChurner").op("fire", &Churner::fire), true);
    (void)registered;
    World world;
    for (int i = 0; i < 100; ++i) world.create_object("churner")->add_component<Churner>();
    world.step_frames(120);
    uint64_t before = bench::allocations();
    for (auto _ : state) world.step(kFrame);
    report_allocations(state, before);
    state.counters["tweens"] = static_cast<double>(world.tweens().running());
    state.counters["routines"] = static_cast<double>(world.scheduler().running());
}
BENCHMARK(BM_ChurnFrame)->Unit(benchmark::kMicrosecond);

// ---- 5. an event frame: a panel of 50 objects with behaviours shown and hidden ----

void BM_TogglePanelFrame(benchmark::State& state) {
    World world;
    Object* panel = world.create_object("panel");
    for (int i = 0; i < 10; ++i) {
        Object* row = world.create_object("row", panel);
        row->add_component<Ticker>();
        for (int k = 0; k < 4; ++k) world.create_object("cell", row)->add_component<Ticker>();
    }
    world.step_frames(10);
    bool on = true;
    for (int i = 0; i < 4; ++i) panel->set_active(on = !on);  // lists reach their working size
    uint64_t before = bench::allocations();
    for (auto _ : state) {
        panel->set_active(on = !on);
        world.step(kFrame);
    }
    report_allocations(state, before);
}
BENCHMARK(BM_TogglePanelFrame)->Unit(benchmark::kMicrosecond);

// ---- 6. teardown: unloading a scene of many roots, each with a volume and a body ----

struct Rows : SceneSource {
    int roots = 0;
    bool build_scene(World& w, const std::string& name) override {
        if (name != "rows") return true;  // the empty scene that replaces it
        for (int i = 0; i < roots; ++i) {
            Object* o = w.create_object("row");
            o->set_local_position({static_cast<float>(i % 100) * 2, 0, static_cast<float>(i / 100) * 2});
            o->add_component<BoxCollider>()->is_trigger = i % 4 == 0;
            o->add_component<Rigidbody>()->is_kinematic = true;
            if (i % 100 == 0) o->add_component<Camera>();
        }
        return true;
    }
    Object* build_template(World&, const std::string&) override { return nullptr; }
};

// Time to load an empty scene over one of `roots` roots: should grow in step with the count.
void BM_SceneTeardown(benchmark::State& state) {
    Rows rows;
    rows.roots = static_cast<int>(state.range(0));
    std::unique_ptr<World> world;
    for (auto _ : state) {
        state.PauseTiming();
        world.reset();
        world = std::make_unique<World>();
        world->set_scene_source(&rows);
        world->load_scene_now("rows");
        world->step_frames(3);
        state.ResumeTiming();
        world->load_scene_now("empty");
    }
    state.counters["ns_per_root"] = benchmark::Counter(static_cast<double>(state.iterations()) * rows.roots * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SceneTeardown)
    ->ArgName("roots")
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
