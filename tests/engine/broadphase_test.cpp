// The grid and the sweep must find the same contacts and tell them in the same order, and the
// list of live volumes must follow every enable, activation, re-parent, copy and destroy.
// Randomized layouts checked against the sweep and against a plain walk; exact frame stepping.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "contact_log.hpp"
#include "engine/physics.hpp"
#include "engine/world.hpp"

using namespace morsel;

namespace {

[[maybe_unused]] const bool registered = (register_physics_types(), true);

using test_support::EventLog;
using test_support::Log;
using test_support::one_step_per_frame;

struct Layout {
    int objects;
    float region;  // objects are placed in a cube this wide
    bool huge;     // one volume far larger than the rest (tested against every other)
    unsigned seed;
    float moving = 0.35f;  // the share of volumes on a body (most of them moving)
};

// Builds the same random layout into any world and moves it the same way each frame, so two
// worlds that differ only in how pairs are found must log the same.
struct RandomScene {
    World world{one_step_per_frame()};
    Log log;
    std::mt19937 rng;
    std::vector<Object*> objects;
    std::vector<Collider*> colliders;

    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    bool chance(float p) { return uniform(0, 1) < p; }
    // Coarse positions give shared lower bounds and bounds that just touch, as authored scenes do.
    float coord(float region) {
        float v = uniform(0, region);
        return chance(0.3f) ? std::round(v * 2) / 2 : v;
    }

    RandomScene(const Layout& l, size_t grid_from) : rng(l.seed) {
        world.physics().set_grid_from(grid_from);
        for (int i = 0; i < l.objects; ++i) {
            Object* parent = !objects.empty() && chance(0.2f) ? objects[rng() % objects.size()] : nullptr;
            Object* o = world.create_object("o" + std::to_string(i), parent);
            o->set_position({coord(l.region), coord(l.region), coord(l.region)});
            o->set_local_scale({uniform(0.5f, 2), uniform(0.5f, 2), chance(0.1f) ? -1.f : uniform(0.5f, 2)});
            float size = uniform(0.2f, 1.5f);
            if (l.huge && i == l.objects / 2) size = 60;
            int kind = static_cast<int>(rng() % 10);
            Collider* c = nullptr;
            if (kind < 4) {
                auto* b = o->add_component<BoxCollider>();
                b->size = {size, size * uniform(0.5f, 1.5f), size};
                o->set_euler_angles(chance(0.5f) ? Vec3{uniform(0, 360), uniform(0, 360), uniform(0, 360)} : Vec3{});
                c = b;
            } else if (kind < 7) {
                auto* s = o->add_component<SphereCollider>();
                s->radius = size / 2;
                c = s;
            } else {
                auto* r = o->add_component<BoxCollider2D>();
                r->size = {size, size * uniform(0.5f, 1.5f), 0};
                o->set_euler_angles({0, 0, chance(0.5f) ? uniform(0, 360) : 0});
                c = r;
            }
            c->is_trigger = chance(0.3f);
            if (chance(l.moving)) {
                Vec3 v{uniform(-3, 3), uniform(-3, 3), uniform(-3, 3)};
                if (kind < 7) {
                    auto* rb = o->add_component<Rigidbody>();
                    rb->use_gravity = false;
                    rb->is_kinematic = chance(0.2f);
                    rb->velocity = v;
                } else {
                    auto* rb = o->add_component<Rigidbody2D>();
                    rb->gravity_scale = 0;
                    rb->body_type = chance(0.2f) ? Rigidbody2D::BodyType::Kinematic : Rigidbody2D::BodyType::Dynamic;
                    rb->simulated = !chance(0.1f);
                    rb->velocity = {v.x, v.y, 0};
                }
            }
            o->add_component<EventLog>()->log = &log;
            objects.push_back(o);
            colliders.push_back(c);
        }
    }

    // Teleports, switches and activations between frames, so contacts begin and end in all ways.
    void stir(float region) {
        for (int k = 0; k < 3; ++k) {
            Object* o = objects[rng() % objects.size()];
            switch (rng() % 4) {
                case 0: o->set_position({coord(region), coord(region), coord(region)}); break;
                case 1: o->set_active(!o->active_self()); break;
                case 2: {
                    Collider* c = colliders[rng() % colliders.size()];
                    c->set_enabled(!c->enabled());
                    break;
                }
                case 3: o->get_component<Collider>()->is_trigger ^= true; break;
            }
        }
    }
};

}  // namespace

TEST(Broadphase, TheGridFindsTheSamePairsAndTellsThemInTheSameOrderAsTheSweep) {
    const Layout layouts[] = {
        {300, 12, false, 1},  // crowded
        {400, 40, false, 2},  // sparse
        {300, 10, true, 3},   // one volume covers everything
        {60, 4, false, 4},    // few, packed
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE("seed " + std::to_string(l.seed));
        RandomScene grid(l, 0), sweep(l, std::numeric_limits<size_t>::max());
        size_t grid_pairs = 0, sweep_pairs = 0, events = 0;
        for (int frame = 0; frame < 40; ++frame) {
            grid.world.step_frames(1);
            sweep.world.step_frames(1);
            ASSERT_EQ(grid.log, sweep.log) << "frame " << frame;
            ASSERT_EQ(grid.world.physics().contact_count(), sweep.world.physics().contact_count());
            events += grid.log.size();
            grid_pairs += grid.world.physics().candidate_pairs();
            sweep_pairs += sweep.world.physics().candidate_pairs();
            grid.log.clear();
            sweep.log.clear();
            grid.stir(l.region);
            sweep.stir(l.region);
        }
        EXPECT_GT(events, 100u);             // the layouts really make contacts come and go
        EXPECT_LT(grid_pairs, sweep_pairs);  // and the grid really ran
    }
}

// Pairs of volumes that did not change keep the last step's answer: against a world that tests
// every pair again, through every change that can alter a pair's answer without a move (a size,
// a body's kind, simulation or presence, a trigger switch) and a moving share that comes to rest.
TEST(Broadphase, KeepingTheAnswersOfUnchangedPairsFindsWhatTestingEveryPairFinds) {
    // The last two: a few movers among volumes at rest, so most steps pair only what changed.
    const Layout layouts[] = {{300, 12, false, 5},
                              {60, 4, false, 6},
                              {300, 10, true, 7},
                              {400, 10, false, 8, 0.02f},
                              {300, 8, true, 9, 0.03f}};
    for (const Layout& l : layouts)
        for (size_t grid_from : {size_t{0}, std::numeric_limits<size_t>::max()}) {
            SCOPED_TRACE("seed " + std::to_string(l.seed) + (grid_from ? " sweep" : " grid"));
            RandomScene kept(l, grid_from), every(l, grid_from);
            every.world.physics().set_retest_all(true);
            std::mt19937 pick(l.seed);
            size_t events = 0;
            for (int frame = 0; frame < 60; ++frame) {
                kept.world.step_frames(1);
                every.world.step_frames(1);
                ASSERT_EQ(kept.log, every.log) << "frame " << frame;
                ASSERT_EQ(kept.world.physics().contact_count(), every.world.physics().contact_count());
                events += kept.log.size();
                kept.log.clear();
                every.log.clear();
                const size_t i = pick() % kept.objects.size();
                const unsigned what = pick() % 6;
                for (RandomScene* s : {&kept, &every}) {
                    Object* o = s->objects[i];
                    Collider* c = o->get_component<Collider>();
                    auto* b3 = o->get_component<Rigidbody>();
                    auto* b2 = o->get_component<Rigidbody2D>();
                    switch (what) {
                        case 0:
                            if (auto* box = dynamic_cast<BoxCollider*>(c)) box->size = box->size * 1.7f;
                            if (auto* ball = dynamic_cast<SphereCollider*>(c)) ball->radius *= 1.7f;
                            if (auto* rect = dynamic_cast<BoxCollider2D*>(c)) rect->size = rect->size * 1.7f;
                            break;
                        case 1:
                            if (b3) b3->is_kinematic = !b3->is_kinematic;
                            if (b2) b2->simulated = !b2->simulated;
                            break;
                        case 2:
                            if (b2)
                                b2->body_type =
                                    b2->is_dynamic() ? Rigidbody2D::BodyType::Static : Rigidbody2D::BodyType::Dynamic;
                            break;
                        case 3:
                            if (b3) s->world.destroy(b3);
                            if (b2) s->world.destroy(b2);
                            break;
                        case 4: c->is_trigger = !c->is_trigger; break;
                        case 5: s->stir(l.region); break;
                    }
                    // From halfway on, bodies come to rest one by one.
                    if (frame > 30 && b3) b3->velocity = {};
                    if (frame > 30 && b2) b2->velocity = {};
                }
            }
            EXPECT_GT(events, 50u);
        }
}

// A field of volumes at rest, triggers among them, costs no pair tests after its first step.
TEST(Broadphase, VolumesAtRestAreNotPairedAgain) {
    for (size_t grid_from : {size_t{0}, std::numeric_limits<size_t>::max()}) {
        World world(one_step_per_frame());
        world.physics().set_grid_from(grid_from);
        for (int i = 0; i < 400; ++i) {
            Object* o = world.create_object("v");
            o->set_position({static_cast<float>(i % 20) * 0.8f, static_cast<float>(i / 20) * 0.8f, 0});
            o->add_component<BoxCollider>()->is_trigger = i % 3 == 0;
        }
        world.step_frames(1);
        const size_t touching = world.physics().contact_count();
        EXPECT_GT(touching, 100u);
        world.step_frames(1);
        EXPECT_EQ(world.physics().candidate_pairs(), 0u);
        EXPECT_EQ(world.physics().contact_count(), touching);
    }
}

// Two boxes that touch to the last bit: the separating-axis test says yes one way round and no
// the other. The grid meets the trigger first; it must still ask the sweep's way (lower x first).
TEST(Broadphase, APairWhoseTestDependsOnTheOrderIsAskedTheWayTheSweepAsksIt) {
    Log logs[2];
    for (int grid = 0; grid < 2; ++grid) {
        World world(one_step_per_frame());
        world.physics().set_grid_from(grid ? 0 : std::numeric_limits<size_t>::max());
        Object* a = world.create_object("a");  // joins first, yet starts further along x
        a->set_euler_angles({37, 174, 81});
        Object* b = world.create_object("b");
        b->set_position({-0.725310504f, 0.889230788f, -0.819552302f});
        b->set_euler_angles({4, 322, 175});
        auto* ca = a->add_component<BoxCollider>();
        auto* cb = b->add_component<BoxCollider>();
        ca->is_trigger = true;
        Physics::Shape sa = Physics::shape_of(*ca), sb = Physics::shape_of(*cb);
        ASSERT_LT(sb.lo.x, sa.lo.x);
        ASSERT_NE(Physics::overlap(sa, sb), Physics::overlap(sb, sa)) << "the fixture needs a new pair";
        for (Object* o : {a, b}) o->add_component<EventLog>()->log = &logs[grid];
        world.step_frames(2);
        logs[grid].push_back(std::to_string(world.physics().contact_count()) + " touching");
    }
    EXPECT_EQ(logs[1], logs[0]);
}

// The live list against a walk over every volume ever added, after random changes of every kind
// that can make a volume live or not.
TEST(LiveVolumes, TheLiveListFollowsEnableActivationReparentCopyAndDestroyInJoinOrder) {
    World world(one_step_per_frame());
    std::mt19937 rng(7);
    std::vector<Ref<Object>> objects;
    std::vector<Ref<Collider>> joined;  // every volume in the order it was added
    auto add_volume = [&](Object* o) {
        Collider* c = rng() % 2 ? static_cast<Collider*>(o->add_component<BoxCollider>())
                                : static_cast<Collider*>(o->add_component<SphereCollider>());
        joined.push_back(Ref<Collider>(c));
    };
    auto pick = [&] { return objects[rng() % objects.size()].get(); };
    for (int i = 0; i < 40; ++i) {
        Object* o = world.create_object("o" + std::to_string(i), i > 0 && rng() % 2 ? pick() : nullptr);
        if (rng() % 4) add_volume(o);
        if (rng() % 3 == 0) o->add_component<EventLog>();
        objects.push_back(Ref<Object>(o));
    }
    auto expected = [&] {
        std::vector<Collider*> out;
        for (auto& r : joined)
            if (Collider* c = r.get(); c && c->enabled() && c->object().active_in_hierarchy()) out.push_back(c);
        return out;
    };
    for (int op = 0; op < 600; ++op) {
        Object* o = pick();
        int kind = static_cast<int>(rng() % 9);
        switch (kind) {
            case 0:
            case 1: o->set_active(!o->active_self()); break;
            case 2:
                if (auto* c = o->get_component<Collider>()) c->set_enabled(!c->enabled());
                break;
            case 3:
                if (auto* b = o->get_component<EventLog>()) b->set_enabled(!b->enabled());
                break;
            case 4: o->set_parent(rng() % 4 ? pick() : nullptr); break;
            case 5: add_volume(o); break;
            case 6: {
                Object* under = rng() % 2 ? pick() : nullptr;
                if (under && under->is_descendant_of(o)) under = nullptr;  // a copy inside its original never ends
                Object* copy = world.instantiate(*o, under);
                for (Collider* c : copy->get_components_in_children<Collider>(true)) joined.push_back(Ref<Collider>(c));
                objects.push_back(Ref<Object>(copy));
                break;
            }
            case 7:
                if (objects.size() > 10) {
                    if (rng() % 2) {
                        world.destroy(o);
                    } else if (auto* c = o->get_component<Collider>()) {
                        world.destroy(c);
                    }
                    world.step_frames(1);
                    std::erase_if(objects, [](const Ref<Object>& x) { return !x.get(); });
                }
                break;
            case 8: world.step_frames(1); break;
        }
        // Now and then several changes pile up before the list is read.
        if (rng() % 3) {
            ASSERT_EQ(world.physics().live_colliders(), expected()) << "after op " << op << " kind " << kind;
        }
    }
}

// Which body carries a volume is remembered between steps; adding or removing a body, or moving
// the volume under another parent, must be seen at the next step.
TEST(LiveVolumes, AVolumesBodyIsFoundAgainAfterABodyComesGoesOrTheVolumeChangesParent) {
    for (bool flat : {false, true}) {
        SCOPED_TRACE(flat ? "2D" : "3D");
        World world(one_step_per_frame());
        auto volume = [&](Object* o) {
            if (flat)
                o->add_component<BoxCollider2D>();
            else
                o->add_component<BoxCollider>();
        };
        auto body = [&](Object* o) -> Component* {
            if (flat) {
                auto* b = o->add_component<Rigidbody2D>();
                b->gravity_scale = 0;
                return b;
            }
            auto* b = o->add_component<Rigidbody>();
            b->use_gravity = false;
            return b;
        };
        Object* holder = world.create_object("holder");
        Object* carrier = world.create_object("carrier");
        body(carrier);
        Object* a = world.create_object("a", holder);
        volume(a);
        volume(world.create_object("b"));  // solid, no body: a contact needs a's body
        auto touching = [&] {
            world.step_frames(1);
            return world.physics().contact_count();
        };
        EXPECT_EQ(touching(), 0u);
        Component* held = body(holder);
        EXPECT_EQ(touching(), 1u);
        world.destroy(held);
        world.step_frames(1);
        EXPECT_EQ(touching(), 0u);
        a->set_parent(carrier);
        EXPECT_EQ(touching(), 1u);
        a->set_parent(nullptr);
        EXPECT_EQ(touching(), 0u);
    }
}

namespace {
bool same_shape(const Physics::Shape& a, const Physics::Shape& b) {
    return a.collider == b.collider && a.kind == b.kind && same_bits(a.center, b.center) && same_bits(a.axis, b.axis) &&
           same_bits(a.half, b.half) && same_bits(a.radius, b.radius) && same_bits(a.lo, b.lo) && same_bits(a.hi, b.hi);
}
}  // namespace

// A kept shape must be the one shape_of would make now: after a move of the volume, of any
// ancestor, a re-parent, a -0 written over 0, or a change of the authored geometry.
TEST(ShapeMemo, AKeptShapeIsAlwaysTheOneWorkedOutNow) {
    std::mt19937 rng(11);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    auto value = [&] { return pick(5) == 0 ? -0.f : std::uniform_real_distribution<float>(-2, 2)(rng); };
    World world;
    std::vector<Object*> objects{world.create_object("root")};
    for (int i = 1; i < 12; ++i) objects.push_back(world.create_object("o", objects[size_t(pick(i))]));
    std::vector<Collider*> volumes;
    for (size_t i = 0; i < objects.size(); ++i) {
        if (i % 3 == 0) volumes.push_back(objects[i]->add_component<BoxCollider>());
        if (i % 3 == 1) volumes.push_back(objects[i]->add_component<SphereCollider>());
        if (i % 3 == 2) volumes.push_back(objects[i]->add_component<BoxCollider2D>());
    }
    for (int step = 0; step < 3000; ++step) {
        Object* o = objects[size_t(pick(int(objects.size())))];
        switch (pick(7)) {
            case 0: o->set_local_position({value(), value(), value()}); break;
            case 1: o->set_local_euler_angles({value() * 90, value() * 90, value() * 90}); break;
            case 2: o->set_local_scale({value(), value() + 0.5f, 1}); break;
            case 3: {
                Object* p = objects[size_t(pick(int(objects.size())))];
                o->set_parent(p == o ? nullptr : p, pick(2) == 0);
                break;
            }
            case 4: o->set_position({value(), value(), value()}); break;
            case 5: {
                Collider* c = volumes[size_t(pick(int(volumes.size())))];
                if (auto* b = dynamic_cast<BoxCollider*>(c)) b->size.y = value();
                if (auto* s = dynamic_cast<SphereCollider*>(c)) s->radius = value();
                if (auto* r = dynamic_cast<BoxCollider2D*>(c)) r->offset.x = value();
                break;
            }
            default: break;  // nothing changes: the kept shapes must be reused as they are
        }
        for (Collider* c : volumes) {
            Physics::Shape kept = Physics::current_shape(*c);
            ASSERT_TRUE(same_shape(kept, Physics::shape_of(*c))) << "step " << step;
        }
    }
}
