// The frame order of world.hpp, pinned by one probe that logs every phase over two frames (two
// physics steps each, a pointer tap, a routine, delayed calls, a tween and a scene load), and the
// cap on physics steps in a stalled frame. Any reordering of the phases changes the log.
#include <gtest/gtest.h>

#include "engine/engine_types.hpp"
#include "engine/physics.hpp"
#include "engine/tween.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"

using namespace morsel;

namespace {

using Log = std::vector<std::string>;
Log* g_log;

// Logs "<frame> <name> <what>". Only the "main" probe drives the rest of the fixture.
struct FrameProbe : Behaviour {
    // Named before it is attached, so even its first calls say who it is.
    static FrameProbe* add(Object* o, std::string name) {
        auto p = std::make_unique<FrameProbe>();
        p->name = std::move(name);
        return static_cast<FrameProbe*>(o->attach(std::move(p), *registry().of<FrameProbe>()));
    }

    std::string name = "?";
    Ref<Rigidbody> mover;
    Ref<Object> doomed;
    int physics_ticks = 0;
    float tweened = 0;

    void say(const std::string& what) const {
        g_log->push_back(std::to_string(world().time().frame) + " " + name + " " + what);
    }
    bool main() const { return name == "main"; }

    void on_created() override { say("created"); }
    void on_enable() override {
        say("enabled");
        if (!main()) return;
        start_routine(every_frame());
        invoke("delayed", 0.03f);
    }
    void on_disable() override { say("disabled"); }
    void on_start() override {
        say("start");
        if (!main()) return;
        // Linear over two frames: one step in frame 1, the last value and completion in frame 2.
        world().tweens().value([this] { return tweened; },
                               [this](float v) {
                                   tweened = v;
                                   say("tween step");
                               },
                               1.f, 0.08f, {.ease = Ease::Linear, .on_complete = [this] { say("tween completed"); }});
    }
    void on_physics_tick() override {
        say("physics tick");
        if (!main()) return;
        ++physics_ticks;
        // Step 2 carries the mover out of trigger A into trigger B; step 3 stops it there.
        if (Rigidbody* b = mover.get()) b->velocity = {physics_ticks == 2 ? 50.f : 0.f, 0, 0};
    }
    void on_frame_tick() override {
        say("frame tick");
        if (main() && world().time().frame == 2) {
            world().destroy(doomed.get());
            world().load_scene("next");
        }
    }
    void on_destroy() override { say("destroyed"); }

    void on_trigger_enter(Collider& other) override { say("entered " + other.object().name()); }
    void on_trigger_exit(Collider& other) override { say("left " + other.object().name()); }

    void on_pointer_press() override {
        say("pointer press");
        // Created in the pointer phase: starts in the second start pass, before this frame's tick.
        add(world().create_object("late"), "late");
    }
    void on_pointer_drag() override { say("pointer drag"); }
    void on_pointer_release() override { say("pointer release"); }
    void on_ui_pointer_down() override { say("ui down"); }
    void on_ui_pointer_up() override { say("ui up"); }
    void on_ui_click() override { say("ui click"); }

    void delayed() {
        say("delayed call");
        if (world().time().frame == 1) invoke("delayed", 0.03f);
    }
    Routine every_frame() {
        for (;;) {
            say("routine");
            co_await next_frame();
        }
    }
};

// "next" holds one probe.
struct NextScene : SceneSource {
    bool build_scene(World& w, const std::string& name) override {
        if (name != "next") return false;
        FrameProbe::add(w.create_object("next"), "next");
        return true;
    }
    Object* build_template(World&, const std::string&) override { return nullptr; }
};

class FrameOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_engine_types();
        static bool once = (registry().add<FrameProbe>("FrameProbe").op("delayed", &FrameProbe::delayed), true);
        (void)once;
        g_log = &log;
    }
    FrameProbe* probe(Object* o, const char* name) { return FrameProbe::add(o, name); }
    BoxCollider* box(const char* name, Vec3 at, bool trigger) {
        Object* o = world.create_object(name);
        o->set_position(at);
        auto* b = o->add_component<BoxCollider>();
        b->size = {0.8f, 0.8f, 0.8f};
        b->is_trigger = trigger;
        return b;
    }

    Log log;
    World world;
    NextScene scenes;
};

}  // namespace

TEST_F(FrameOrderTest, EveryPhaseOfTwoFramesAndTheSceneLoadComesInTheDocumentedOrder) {
    world.set_scene_source(&scenes);
    Object* cam = world.create_object("camera");
    cam->set_tag("MainCamera");
    cam->set_position({0, 0, -10});
    cam->add_component<Camera>();
    // Far above the pointer's ray: trigger A holds the mover, B waits one step to the right.
    box("A", {0, 100, 0}, true);
    box("B", {1, 100, 0}, true);
    BoxCollider* mover_box = box("mover", {0, 100, 0}, false);
    auto* body = mover_box->object().add_component<Rigidbody>();
    body->use_gravity = false;
    probe(&mover_box->object(), "mover");

    // Under the pointer: a collision volume and a full-screen element on the same object.
    Object* target = world.create_object("target");
    target->add_component<BoxCollider>()->size = {2, 2, 2};
    auto* img = target->add_component<Image>();
    img->rect_x = 0, img->rect_y = 0, img->rect_w = 1080, img->rect_h = 1920;
    Object* kept = world.create_object("kept");
    kept->keep_across_loads();
    probe(kept, "kept");
    FrameProbe* main = probe(target, "main");
    main->mover = body;
    main->doomed = kept;
    world.on_scene_loaded = [&](const std::string& name, int) { log.push_back("2 scene loaded " + name); };

    const float frame = 0.04f;  // two physics steps at 50 a second
    world.input().press(540, 960);
    world.step(frame);
    world.input().release(540, 960);
    world.step(frame);

    EXPECT_EQ(log, (Log{
                       // Before the first frame: created and enabled as they are added.
                       "0 mover created",
                       "0 mover enabled",
                       "0 kept created",
                       "0 kept enabled",
                       "0 main created",
                       "0 main enabled",
                       "0 main routine",  // a routine's first step runs inside its start call
                       // Frame 1.
                       "1 mover start",
                       "1 kept start",
                       "1 main start",
                       "1 mover physics tick",
                       "1 kept physics tick",
                       "1 main physics tick",
                       "1 mover entered A",
                       "1 mover physics tick",
                       "1 kept physics tick",
                       "1 main physics tick",
                       "1 mover left A",  // left before entered, found after the bodies moved
                       "1 mover entered B",
                       "1 main pointer press",
                       "1 late created",
                       "1 late enabled",
                       "1 main pointer drag",
                       "1 main ui down",
                       "1 late start",  // the second start pass
                       "1 mover frame tick",
                       "1 kept frame tick",
                       "1 main frame tick",
                       "1 late frame tick",
                       "1 main routine",
                       "1 main delayed call",
                       "1 main tween step",
                       // Frame 2.
                       "2 mover physics tick",
                       "2 kept physics tick",
                       "2 main physics tick",
                       "2 late physics tick",
                       "2 mover physics tick",
                       "2 kept physics tick",
                       "2 main physics tick",
                       "2 late physics tick",
                       "2 main pointer drag",
                       "2 main pointer release",
                       "2 main ui up",
                       "2 main ui click",
                       "2 mover frame tick",
                       "2 kept frame tick",
                       "2 main frame tick",
                       "2 late frame tick",
                       "2 main routine",
                       "2 main delayed call",
                       "2 main tween step",
                       "2 main tween completed",
                       // End of frame 2: the destroy, then the load.
                       "2 kept disabled",
                       "2 kept destroyed",
                       "2 mover disabled",
                       "2 mover destroyed",
                       "2 main disabled",
                       "2 main destroyed",
                       "2 late disabled",
                       "2 late destroyed",
                       "2 scene loaded next",
                       "2 next created",
                       "2 next enabled",
                   }));
}

TEST_F(FrameOrderTest, AStalledFrameRunsAtMostEightPhysicsStepsAndDropsTheRest) {
    probe(world.create_object("p"), "p");
    world.step(1.f);  // fifty steps' worth
    world.step(0.02f);
    int first = 0, second = 0;
    for (auto& l : log) {
        first += l == "1 p physics tick";
        second += l == "2 p physics tick";
    }
    EXPECT_EQ(first, 8);
    EXPECT_EQ(second, 1) << "the backlog beyond the cap is dropped, not carried into the next frame";
    EXPECT_EQ(world.time().physics_steps, 9u);
}
