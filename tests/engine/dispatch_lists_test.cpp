// Which behaviours the start, physics-tick and frame-tick passes call, and in what order, now that
// each pass walks its own list: changes made inside a pass, and a long random run of creations,
// switches and destroys checked against a plain model of the frame. Game time only.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/world.hpp"

using namespace morsel;

namespace {

using Log = std::vector<std::string>;
// Points at the log of the Stage built last. Probes write through it, so a Stage must exist before
// any of them starts or ticks.
Log* g_log;

// Logs "<frame>:<id><s|p|f>" for start, physics tick and frame tick; `then` runs after the line,
// so a case can change the world in the middle of a pass.
struct Probe : Behaviour {
    int id = 0;
    // Called with the same letter that was just logged, starts included, so a case that cares
    // about one phase has to test for it.
    std::function<void(char)> then;
    // The line is pushed before `then` runs, so whatever the callback sets off in the world is
    // logged after its cause.
    void note(char what) {
        g_log->push_back(std::to_string(world().time().frame) + ":" + std::to_string(id) + what);
        if (then) then(what);
    }
    void on_start() override { note('s'); }
};
struct Ticks : Probe {
    void on_physics_tick() override { note('p'); }
    void on_frame_tick() override { note('f'); }
};
struct PhysicsOnly : Probe {
    void on_physics_tick() override { note('p'); }
};
struct FrameOnly : Probe {
    void on_frame_tick() override { note('f'); }
};
struct InheritsFrame : FrameOnly {};  // its only tick comes from the base above it
// Attached under Probe's type, which knows of no tick: it must tick all the same.
struct HiddenFrame : Probe {
    void on_frame_tick() override { note('f'); }
};

// The values index the two hook tables below, so the order here and there must match. kKinds comes
// last and serves as the count.
enum Kind { kPlain, kTicks, kPhysicsOnly, kFrameOnly, kInheritsFrame, kHiddenFrame, kKinds };
// What the model believes about each kind, written by hand instead of asked of the engine. A kind
// that gains or loses a tick override needs its entry changed here too.
constexpr bool kPhysicsHook[kKinds] = {false, true, true, false, false, false};
constexpr bool kFrameHook[kKinds] = {false, true, false, true, true, true};

// Registers T on the first call and finds it again afterwards, so cases and tests in the same
// process can share the registry. The name matters only on that first call.
template <class T>
const TypeInfo& type_of(const char* name) {
    if (!registry().of<T>()) registry().add<T>(name);
    return *registry().of<T>();
}

// The type is passed separately from T so that an object can be built as one class and attached
// under the description of its base.
template <class T>
Probe* attach(Object* o, const TypeInfo& type, int id, bool enabled) {
    auto p = std::make_unique<T>();
    p->id = id;
    p->set_enabled(enabled);  // before attaching, so a disabled one is never enabled
    // Ownership moves to the object here. The returned pointer only observes, and must not be used
    // once the component has been destroyed.
    return static_cast<Probe*>(o->attach(std::move(p), type));
}

Probe* add_probe(Object* o, Kind kind, int id, bool enabled = true) {
    switch (kind) {
        case kPlain: return attach<Probe>(o, type_of<Probe>("DispatchProbe"), id, enabled);
        case kTicks: return attach<Ticks>(o, type_of<Ticks>("DispatchTicks"), id, enabled);
        case kPhysicsOnly: return attach<PhysicsOnly>(o, type_of<PhysicsOnly>("DispatchPhysicsOnly"), id, enabled);
        case kFrameOnly: return attach<FrameOnly>(o, type_of<FrameOnly>("DispatchFrameOnly"), id, enabled);
        case kInheritsFrame:
            return attach<InheritsFrame>(o, type_of<InheritsFrame>("DispatchInheritsFrame"), id, enabled);
        // Built as HiddenFrame but attached with Probe's type, so a world that chose its tick
        // lists from the registered type alone would miss this one.
        case kHiddenFrame: return attach<HiddenFrame>(o, type_of<Probe>("DispatchProbe"), id, enabled);
        case kKinds: break;
    }
    return nullptr;
}

// One world and its log.
struct Stage {
    Stage() { g_log = &log; }
    // Gives each probe a new root object of its own, so creation order among probes is also
    // creation order among objects.
    Probe* add(Kind kind, int id, bool enabled = true) {
        return add_probe(world.create_object("p" + std::to_string(id)), kind, id, enabled);
    }
    // Declared before the world, so it is destroyed after it and g_log stays valid for as long as
    // the probes exist.
    Log log;
    World world;
};

constexpr float kFrame = 0.04f;  // two physics steps a frame

struct MidPassCase {
    const char* name;
    std::function<void(Stage&)> setup;
    Log expected;  // over two frames
};

}  // namespace

// Each case gets a fresh Stage, runs its setup before the first frame and compares the whole log
// of two frames, so an extra call fails as surely as a missing or misplaced one.
TEST(DispatchListsTest, ChangesMadeInsideAPassTakeEffectInThePassTheFrameOrderPromises) {
    std::vector<MidPassCase> cases = {
        {"earlier behaviours enabled by a later one's start wait for the second start pass",
         [](Stage& t) {
             // By the time 3 starts, the first start pass has gone by 1 and 2. They start after
             // the physics steps, which is why 1 has no physics tick in frame 1 and two in frame
             // 2.
             Probe* a = t.add(kTicks, 1, false);
             Probe* b = t.add(kFrameOnly, 2, false);
             t.add(kPlain, 3)->then = [a, b](char) {
                 // Enabled in the reverse of creation order on purpose: the log still expects 1
                 // before 2.
                 b->set_enabled(true);
                 a->set_enabled(true);
             };
         },
         {"1:3s", "1:1s", "1:2s", "1:1f", "1:2f", "2:1p", "2:1p", "2:1f", "2:2f"}},
        {"a later behaviour enabled by an earlier one's start starts in the same pass",
         [](Stage& t) {
             Probe* a = t.add(kPlain, 1);
             Probe* b = t.add(kTicks, 2, false);
             a->then = [b](char) { b->set_enabled(true); };
         },
         {"1:1s", "1:2s", "1:2p", "1:2p", "1:2f", "2:2p", "2:2p", "2:2f"}},
        {"one created in a start starts in the same pass",
         [](Stage& t) { t.add(kPlain, 1)->then = [&t](char) { t.add(kTicks, 3); }; },
         {"1:1s", "1:3s", "1:3p", "1:3p", "1:3f", "2:3p", "2:3p", "2:3f"}},
        {"one created by a physics tick starts in the second start pass and is frame-ticked that frame",
         [](Stage& t) {
             t.add(kPhysicsOnly, 1)->then = [&t, made = false](char what) mutable {
                 // exchange returns the old flag, so only the first physics tick creates anything.
                 // The new probe has not started yet, so the second step of frame 1 logs 1 alone.
                 if (what == 'p' && !std::exchange(made, true)) t.add(kTicks, 3);
             };
         },
         {"1:1s", "1:1p", "1:1p", "1:3s", "1:3f", "2:1p", "2:3p", "2:1p", "2:3p", "2:3f"}},
        {"one created by a frame tick starts the next frame and is not ticked before",
         [](Stage& t) {
             t.add(kFrameOnly, 1)->then = [&t, made = false](char what) mutable {
                 // No start pass follows the frame ticks, so 3 is neither started nor ticked until
                 // frame 2, where it gets both physics steps.
                 if (what == 'f' && !std::exchange(made, true)) t.add(kTicks, 3);
             };
         },
         {"1:1s", "1:1f", "2:3s", "2:3p", "2:3p", "2:1f", "2:3f"}},
        {"one disabled by an earlier tick in the same pass is skipped",
         [](Stage& t) {
             Probe* a = t.add(kFrameOnly, 1);
             Probe* b = t.add(kFrameOnly, 2);
             a->then = [b](char what) {
                 // Without the test for 'f' this would already run after 1's start, and the
                 // expected "1:2s" would never be logged.
                 if (what == 'f') b->set_enabled(false);
             };
         },
         {"1:1s", "1:2s", "1:1f", "2:1f"}},
        {"one destroyed by a tick still ticks to the end of that frame, then never again",
         [](Stage& t) {
             Probe* a = t.add(kTicks, 1);
             Probe* b = t.add(kTicks, 2);
             a->then = [&t, b, done = false](char what) mutable {
                 // The destroy takes effect at the end of the frame, so "1:2f" still follows. The
                 // flag keeps frame 2 from reaching through b after its object has gone.
                 if (what == 'f' && !std::exchange(done, true)) t.world.destroy(&b->object());
             };
         },
         {"1:1s", "1:2s", "1:1p", "1:2p", "1:1p", "1:2p", "1:1f", "1:2f", "2:1p", "2:1p", "2:1f"}},
        {"a destroyed component is not ticked after the frame it was destroyed in",
         [](Stage& t) {
             Probe* a = t.add(kFrameOnly, 1);
             // Both probes share one object and only the second component is destroyed, so 1 must
             // go on ticking in frame 2.
             Probe* b = add_probe(&a->object(), kFrameOnly, 2);
             a->then = [&t, b, done = false](char what) mutable {
                 if (what == 'f' && !std::exchange(done, true)) t.world.destroy(b);
             };
         },
         {"1:1s", "1:2s", "1:1f", "1:2f", "2:1f"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stage t;
        c.setup(t);
        t.world.step(kFrame);
        t.world.step(kFrame);
        EXPECT_EQ(t.log, c.expected);
    }
}

namespace {
// The frame as the world promises it, computed plainly over every behaviour ever made. Objects
// are roots, so an object's own switch is its activity in the hierarchy.
struct Model {
    struct ObjectState {
        Object* object;
        bool active = true;
        bool doomed = false;  // destroyed: gone at the end of the next frame
        bool gone = false;
    };
    struct Entry {
        int id;
        Kind kind;
        // An index into objects, not a pointer, because that vector grows during the run.
        size_t object;
        bool enabled;
        // Never reset, so switching a behaviour off and on again does not start it twice.
        bool started = false;
    };
    std::vector<ObjectState> objects;
    std::vector<Entry> entries;  // creation order

    // A doomed object still counts as live, since destroyed objects tick to the end of their
    // frame.
    bool live(const Entry& e) const {
        const ObjectState& o = objects[e.object];
        return !o.gone && o.active && e.enabled;
    }
    Log frame(uint64_t n, uint64_t physics_steps) {
        Log out;
        auto say = [&](const Entry& e, char what) {
            out.push_back(std::to_string(n) + ":" + std::to_string(e.id) + what);
        };
        auto starts = [&] {
            for (auto& e : entries)
                if (live(e) && !e.started) {
                    e.started = true;
                    say(e, 's');
                }
        };
        starts();
        for (uint64_t s = 0; s < physics_steps; ++s)
            for (auto& e : entries)
                if (live(e) && e.started && kPhysicsHook[e.kind]) say(e, 'p');
        // In the random run no probe changes the world during a frame, so this second pass finds
        // nothing left to start. It is kept to mirror the world's order.
        starts();
        for (auto& e : entries)
            if (live(e) && e.started && kFrameHook[e.kind]) say(e, 'f');
        // Applied after all ticks, so an object destroyed before this frame has its last calls in
        // it.
        for (auto& o : objects) o.gone = o.gone || o.doomed;
        return out;
    }
};
}  // namespace

// Every change is made to the world and the model alike between frames, then both run one frame
// and their logs must match line for line.
TEST(DispatchListsTest, ARandomRunOfCreationsSwitchesAndDestroysTicksEachBehaviourOnceAPassInCreationOrder) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Stage t;
        Model model;
        std::mt19937 rng(seed);
        // Plain modulo on the generator's output gives the same picks with any standard library,
        // which the standard distributions do not promise. n must not be zero.
        auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
        std::vector<Probe*> probes;  // by id
        // Between frames: a few changes of each kind, none to an object already destroyed.
        auto untouched = [&](size_t object) { return !model.objects[object].doomed; };
        for (int frame = 1; frame <= 150; ++frame) {
            for (size_t k = 0, n = pick(4); k < n; ++k) {
                // The two extra values stand for a new object: with three objects, picks 3 and 4
                // create one. With none, both picks do.
                size_t object = pick(model.objects.size() + 2);
                if (object >= model.objects.size() || !untouched(object)) {
                    object = model.objects.size();
                    model.objects.push_back({t.world.create_object("o")});
                    if (pick(4) == 0) {
                        model.objects.back().active = false;
                        model.objects.back().object->set_active(false);
                    }
                }
                auto kind = static_cast<Kind>(pick(kKinds));
                const bool enabled = pick(5) != 0;
                // Equals the index of this probe in both probes and model.entries, which the
                // switching below relies on.
                const int id = static_cast<int>(probes.size());
                model.entries.push_back({id, kind, object, enabled});
                probes.push_back(add_probe(model.objects[object].object, kind, id, enabled));
            }
            for (size_t k = 0, n = pick(3); k < n && !model.entries.empty(); ++k) {
                auto& e = model.entries[pick(model.entries.size())];
                if (!untouched(e.object)) continue;
                e.enabled = !e.enabled;
                probes[static_cast<size_t>(e.id)]->set_enabled(e.enabled);
            }
            for (size_t k = 0, n = pick(2); k < n && !model.objects.empty(); ++k) {
                const size_t object = pick(model.objects.size());
                if (!untouched(object)) continue;
                auto& o = model.objects[object];
                o.active = !o.active;
                o.object->set_active(o.active);
            }
            if (!model.objects.empty() && pick(3) == 0) {
                const size_t object = pick(model.objects.size());
                if (untouched(object)) {
                    model.objects[object].doomed = true;
                    t.world.destroy(model.objects[object].object);
                }
            }
            // The number of steps is read from the world, so the model judges who is called and in
            // what order, not how many steps fit in a frame.
            const uint64_t steps_before = t.world.time().physics_steps;
            t.log.clear();
            t.world.step(kFrame);
            Log expected = model.frame(t.world.time().frame, t.world.time().physics_steps - steps_before);
            // Stops at the first differing frame, because later ones would only repeat the same
            // disagreement.
            ASSERT_EQ(t.log, expected) << "frame " << frame;
        }
    }
}
