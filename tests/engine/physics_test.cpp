// Contacts, rigid bodies, raycasts and pointer routing, stepped through the World on exact game time.
#include "engine/physics.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "contact_log.hpp"
#include "engine/world.hpp"
#include "near.hpp"

using namespace morsel;

namespace {

// Content names the types; register them before any test adds a component by its C++ type.
[[maybe_unused]] const bool registered = (register_physics_types(), true);

using test_support::EventLog;
using test_support::Log;

// The size means different things by kind: a box's is its full edge, a sphere's its radius, so
// {'b', 1} and {'s', 0.5f} both reach 0.5 from the centre. In add_shape a kind other than 'b' or
// 's' becomes a 2D box.
struct ShapeDesc {
    char kind;   // 'b' box, 's' sphere, 'r' 2D box
    float size;  // box edge, sphere radius
    // Degrees, passed to set_euler_angles by thing(). Left out, the shape is unturned.
    Vec3 euler{};
};

using test_support::one_step_per_frame;

// A world with helpers to place volumes that log their contacts.
struct Scene {
    World world{one_step_per_frame()};
    // The EventLogs that thing() adds hold a pointer to this member, so a Scene must stay where it
    // was built while its world runs. One shared log also lets a test check the order in which the
    // two sides are told.
    Log log;

    // The size is set through the concrete type, before the pointer is narrowed to Collider for
    // the trigger flag that the kinds share.
    Collider* add_shape(Object* o, const ShapeDesc& d, bool trigger = false) {
        Collider* c = nullptr;
        if (d.kind == 'b') {
            auto* b = o->add_component<BoxCollider>();
            b->size = {d.size, d.size, d.size};
            c = b;
        } else if (d.kind == 's') {
            auto* s = o->add_component<SphereCollider>();
            s->radius = d.size;
            c = s;
        } else {
            auto* r = o->add_component<BoxCollider2D>();
            r->size = {d.size, d.size, 0};
            c = r;
        }
        c->is_trigger = trigger;
        return c;
    }
    // The position is a world position even under a parent: below a parent scaled by 3, a thing
    // placed at z 5 still stands at z 5, and only its shape grows. The raycast distances rely on
    // this.
    Object* thing(const std::string& name, Vec3 pos, const ShapeDesc& d, bool trigger = false,
                  Object* parent = nullptr) {
        Object* o = world.create_object(name, parent);
        o->set_position(pos);
        o->set_euler_angles(d.euler);
        add_shape(o, d, trigger);
        auto* events = o->add_component<EventLog>();
        events->log = &log;
        // Makes a logged line end in @ and the x of the object being told, which is how the tests
        // see in which step a contact began or ended.
        events->with_x = true;
        return o;
    }
    // Hands over the lines so far and leaves the log empty, so the next check sees only what was
    // told since this one.
    Log take() { return std::exchange(log, {}); }
};

// The call is written with its full namespace because the plain name would find this function
// again and recurse.
void expect_near(Vec3 a, Vec3 b, float eps = 1e-4f) { morsel::test_support::expect_near(a, b, eps); }

}  // namespace

// ---- triggers ----

TEST(TriggerContacts, AVolumePassingThroughATriggerEntersAndLeavesOnceOnBothSidesWhereTheShapesMeet) {
    struct Pass {
        const char* name;
        ShapeDesc mover;
        Vec3 lane;  // the mover travels along x at this y and z
        ShapeDesc trigger;
        // Kept as text because they are compared with the log. Shapes that just touch count as
        // touching, and an exit is told in the first step apart: a sphere of radius 0.5 meets a
        // box of edge 1 from x = -1 to x = 1, so it enters at -1 and exits at 1.25.
        const char *enter_x, *exit_x;
    };
    // The lanes offset past a turned box tell an oriented box from its axis-aligned bounds, which
    // would be entered at x = -1.
    const Pass cases[] = {
        {"sphere through box", {'s', 0.5f}, {}, {'b', 1}, "-1", "1.25"},
        {"box through sphere", {'b', 1}, {}, {'s', 0.5f}, "-1", "1.25"},
        {"sphere through sphere", {'s', 0.5f}, {}, {'s', 0.5f}, "-1", "1.25"},
        {"box past a box turned about z", {'b', 1}, {0, 0.9f, 0}, {'b', 1, {0, 0, 45}}, "-0.75", "1"},
        {"box past a box turned about y", {'b', 1}, {0, 0, 0.9f}, {'b', 1, {0, 45, 0}}, "-0.75", "1"},
        {"box turned about x past a box turned about y",
         {'b', 1, {45, 0, 0}},
         {0, 0, 1.2f},
         {'b', 1, {0, 45, 0}},
         "-0.5",
         "0.75"},
        {"sphere past a box turned about z", {'s', 0.5f}, {0, 0.9f, 0}, {'b', 1, {0, 0, 45}}, "-0.5", "0.75"},
    };
    for (const Pass& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.thing("zone", {}, c.trigger, true);
        Object* m = s.thing("mover", c.lane, c.mover);
        // Runs from x = -3 to x = 3, out of reach at both ends. Steps of 0.25 are exact in a
        // float, so the just-touching positions and the printed x have no rounding in them.
        for (int k = 0; k <= 24; ++k) {
            m->set_position({-3 + 0.25f * k, c.lane.y, c.lane.z});
            s.world.step_frames(1);
        }
        // Turned into std::string because a literal and a char pointer cannot be joined with +.
        std::string en = c.enter_x, ex = c.exit_x;
        // Comparing the whole log also proves that nothing was told twice on the way through. The
        // zone, made first, is expected to be told first.
        EXPECT_EQ(s.take(), (Log{"zone enter mover @0", "mover enter zone @" + en, "zone exit mover @0",
                                 "mover exit zone @" + ex}));
    }
}

TEST(TriggerContacts, AVolumeThatLeavesByBeingSwitchedOffOrDeactivatedIsNotToldAndEntersAgainWhenBack) {
    struct Way {
        const char* name;
        // Called with false to take the volume out of play and with true to bring it back.
        void (*leave)(Object& o, bool on);
    };
    const Way ways[] = {
        {"volume switched off", [](Object& o, bool on) { o.get_component<Collider>()->set_enabled(on); }},
        {"object deactivated", [](Object& o, bool on) { o.set_active(on); }},
        {"parent deactivated", [](Object& o, bool on) { o.parent()->set_active(on); }},
    };
    for (const Way& w : ways) {
        for (const char* side : {"mover", "zone"}) {
            SCOPED_TRACE(std::string(w.name) + " on the " + side);
            Scene s;
            // Both sides get a parent of their own, so the "parent deactivated" way can take out
            // one side without touching the other.
            Object* zone_holder = s.world.create_object("zone holder");
            Object* mover_holder = s.world.create_object("mover holder");
            s.thing("zone", {}, {'b', 2}, true, zone_holder);
            Object* m = s.thing("mover", {}, {'s', 0.5f}, false, mover_holder);
            Object* leaving = s.world.find(side);
            s.world.step_frames(1);
            // Proves there was a contact to lose. Without it the silence checked below would mean
            // nothing.
            EXPECT_EQ(s.take().size(), 2u);

            w.leave(*leaving, false);
            s.world.step_frames(3);
            EXPECT_TRUE(s.take().empty());
            // An empty log only shows that nobody was told. The count shows that the contact
            // itself was dropped and not just kept quiet.
            EXPECT_EQ(s.world.physics().contact_count(), 0u);

            // Neither volume has moved, so the new pair of enter lines can only come from the
            // contact having been forgotten while the volume was away.
            w.leave(*leaving, true);
            s.world.step_frames(1);
            EXPECT_EQ(s.take(), (Log{"zone enter mover @0", "mover enter zone @0"}));

            // Still tracked after coming back: moving out is told as usual.
            m->set_position({5, 0, 0});
            s.world.step_frames(1);
            EXPECT_EQ(s.take(), (Log{"zone exit mover @0", "mover exit zone @5"}));
        }
    }
}

// When only the volume is destroyed, the mover and its EventLog live on and could still be told,
// so silence on both sides is a rule here and not a result of the listener being gone.
TEST(TriggerContacts, ADestroyedVolumeLeavesWithoutAnExitCall) {
    for (bool whole_object : {true, false}) {
        SCOPED_TRACE(whole_object ? "object destroyed" : "volume destroyed");
        Scene s;
        s.thing("zone", {}, {'b', 2}, true);
        Object* m = s.thing("mover", {}, {'s', 0.5f});
        s.world.step_frames(1);
        // Drops the two enter lines, so that what is left to check is what follows the
        // destruction.
        s.take();
        if (whole_object)
            s.world.destroy(m);
        else
            s.world.destroy(m->get_component<Collider>());
        s.world.step_frames(3);
        EXPECT_TRUE(s.take().empty());
        EXPECT_EQ(s.world.physics().contact_count(), 0u);
    }
}

TEST(TriggerContacts, ABehaviourThatIsSwitchedOffHearsNothingWhileTheOtherSideStillDoes) {
    Scene s;
    // Switches off the listening behaviour, not the volume, so the contact still exists and the
    // mover is still told of it.
    s.thing("zone", {}, {'b', 2}, true)->get_component<EventLog>()->set_enabled(false);
    s.thing("mover", {}, {'s', 0.5f});
    s.world.step_frames(1);
    EXPECT_EQ(s.take(), (Log{"mover enter zone @0"}));
}

// ---- collisions ----

TEST(CollisionContacts, TwoSolidVolumesCollideOnlyWhenOneOfThemHasANonKinematicBody) {
    struct Case {
        const char* name;
        // The loop below gives the first body to the box "a" and the second to the sphere "b".
        int bodies;  // 0 none, 1 on the first, 2 on both
        bool kinematic;
        bool expect_hit;
    };
    const Case cases[] = {
        {"no bodies", 0, false, false},           {"one kinematic body", 1, true, false},
        {"two kinematic bodies", 2, true, false}, {"one dynamic body", 1, false, true},
        {"two dynamic bodies", 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        Object* a = s.thing("a", {}, {'b', 1});
        // The sphere spans x 0 to 1 and the box ends at x 0.5, so they overlap from the start and
        // only the bodies decide whether that counts as a hit.
        Object* b = s.thing("b", {0.5f, 0, 0}, {'s', 0.5f});
        for (int i = 0; i < c.bodies; ++i) {
            auto* rb = (i == 0 ? a : b)->add_component<Rigidbody>();
            rb->is_kinematic = c.kinematic;
            rb->use_gravity = false;
        }
        // The overlap lasts through all five frames, yet a single line per side is expected: a hit
        // is told when it begins, not while it goes on.
        s.world.step_frames(5);
        if (c.expect_hit)
            EXPECT_EQ(s.take(), (Log{"a hit b @0", "b hit a @0.5"}));
        else
            EXPECT_TRUE(s.take().empty());
    }
}

// The part has no body of its own and so belongs to its parent's. That body is dynamic and the two
// shapes overlap, so without the one-body rule they would hit each other.
TEST(CollisionContacts, VolumesOfOneBodyNeverTouchEachOther) {
    Scene s;
    Object* body = s.thing("body", {}, {'b', 1});
    body->add_component<Rigidbody>()->use_gravity = false;
    s.thing("part", {0.2f, 0, 0}, {'s', 0.5f}, false, body);
    s.world.step_frames(2);
    EXPECT_TRUE(s.take().empty());
}

// ---- 2D ----

TEST(Contacts2D, BoxesInThePlaneBeginAndEndOnceIgnoringDepthAndNeverMeet3DVolumes) {
    struct Case {
        const char* name;
        bool trigger;
        Rigidbody2D::BodyType type;
        bool simulated;
        const char *begin, *end;  // hook names, or nullptr when no contact is expected
    };
    using B = Rigidbody2D::BodyType;
    const Case cases[] = {
        {"dynamic body", false, B::Dynamic, true, "hit2d", "part2d"},
        {"kinematic body", false, B::Kinematic, true, nullptr, nullptr},
        {"trigger", true, B::Kinematic, true, "enter2d", "exit2d"},
        {"trigger on a body that is not simulated", true, B::Dynamic, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.thing("flat", {0, 0, 0}, {'r', 1}, c.trigger);
        // Overlaps "flat" by half a unit in x and y but lies 7 away in depth, which a 2D contact
        // must ignore.
        Object* m = s.thing("card", {0.5f, 0.5f, 7}, {'r', 1});
        auto* rb = m->add_component<Rigidbody2D>();
        rb->body_type = c.type;
        rb->simulated = c.simulated;
        rb->gravity_scale = 0;
        // In the two trigger cases "flat" would report this box if 2D and 3D volumes could meet,
        // since a trigger needs no body on either side.
        s.thing("solid", {0, 0, 0}, {'b', 1});  // 3D, in the same place
        s.world.step_frames(2);
        if (!c.begin) {
            EXPECT_TRUE(s.take().empty());
            // With no contact begun there is no end to check.
            continue;
        }
        std::string b = c.begin, e = c.end;
        EXPECT_EQ(s.take(), (Log{"flat " + b + " card @0", "card " + b + " flat @0.5"}));
        // Two boxes of edge 1 part once their centres are more than 1 apart, so at x = 1.5 the
        // contact is over. The second frame after the move must add nothing.
        m->set_position({1.5f, 0.5f, 7});
        s.world.step_frames(2);
        EXPECT_EQ(s.take(), (Log{"flat " + e + " card @0", "card " + e + " flat @1.5"}));
    }
}

TEST(Contacts2D, ABoxTurnedAboutZIsTestedAsTurned) {
    Scene s;
    s.thing("diamond", {}, {'r', 1, {0, 0, 45}}, true);
    // The diamond holds points with |x| + |y| up to about 0.707. The card's nearest corner is
    // (-0.5, 0.4), which sums to 0.9 and misses. At x = -0.75 the corner is (-0.25, 0.4), which
    // sums to 0.65 and is inside.
    Object* m = s.thing("card", {-1.0f, 0.9f, 0}, {'r', 1});  // overlaps the diamond's bounds only
    s.world.step_frames(1);
    EXPECT_TRUE(s.take().empty());
    m->set_position({-0.75f, 0.9f, 0});
    s.world.step_frames(1);
    EXPECT_EQ(s.take().size(), 2u);
}

// ---- rigid bodies ----

TEST(Rigidbodies, GravityAcceleratesANonKinematicBodyExactlyStepByStep) {
    World w;  // 50 steps a second
    Object* o = w.create_object("falling");
    auto* rb = o->add_component<Rigidbody>();
    Object* still = w.create_object("kinematic");
    still->add_component<Rigidbody>()->is_kinematic = true;
    Object* floating = w.create_object("no gravity");
    floating->add_component<Rigidbody>()->use_gravity = false;
    w.step_frames(30);
    // The step count comes from the world and is then pinned to 25: 30 frames make half a second,
    // at 0.02 s a step. It is held as a float so the sums below never divide whole numbers.
    float n = static_cast<float>(w.time().physics_steps), dt = w.time().fixed_delta;
    ASSERT_EQ(n, 25);
    // Velocity grows by g * dt a step. Because step k moves the body by g * dt * dt * k, the
    // distance is g * 0.0004 * 325 = 0.13 g. Moving before the velocity changed would give 300 in
    // place of 325, or 0.12 g.
    EXPECT_NEAR(rb->velocity.y, Physics::kGravity * dt * n, 1e-4f);
    // Semi-implicit Euler: the step's new velocity moves the body.
    EXPECT_NEAR(o->position().y, Physics::kGravity * dt * dt * n * (n + 1) / 2, 1e-4f);
    EXPECT_EQ(still->position(), Vec3{});
    EXPECT_EQ(floating->position(), Vec3{});
}

TEST(Rigidbodies, AOneOffForceChangesTheVelocityOnceByItsMode) {
    struct Case {
        ForceMode mode;
        float dv;  // for a force of 400 on a mass of 2 over one step of 1/50 s
    };
    // The gains come to 4, 8, 200 and 400. Mass divides only Force and Impulse, and the step
    // length scales only Force and Acceleration.
    const Case cases[] = {
        {ForceMode::Force, 400 / 2 * 0.02f},
        {ForceMode::Acceleration, 400 * 0.02f},
        {ForceMode::Impulse, 400 / 2.f},
        {ForceMode::VelocityChange, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        World w;
        Object* o = w.create_object("slice");
        auto* rb = o->add_component<Rigidbody>();
        rb->mass = 2;
        rb->use_gravity = false;
        rb->is_kinematic = true;
        // Asked while the body is kinematic, and the step must discard it. If it were kept, the
        // velocity after the next force would be twice the expected gain.
        rb->add_force({400, 0, 0}, c.mode);
        w.physics().step(0.02f);
        EXPECT_EQ(rb->velocity.x, 0) << "a kinematic body drops forces";
        rb->is_kinematic = false;
        rb->add_force({400, 0, 0}, c.mode);
        w.physics().step(0.02f);
        EXPECT_NEAR(rb->velocity.x, c.dv, 1e-3f);
        w.physics().step(0.02f);
        EXPECT_NEAR(rb->velocity.x, c.dv, 1e-3f) << "the force is one-off";
        // Two steps moved the body at full speed: the one that took the force and the one after.
        // For Impulse that is 2 * 200 * 0.02 = 8. The earlier kinematic step added nothing.
        EXPECT_NEAR(o->position().x, 2 * c.dv * 0.02f, 1e-3f);
    }
}

// Whatever holds a body still between steps (its switch, its object's or a parent's activation,
// kinematic, static or not simulated), it moves in exactly the steps it is free, and a force
// asked while it is held is dropped, not kept for when it is free again.
TEST(Rigidbodies, ABodyMovesInExactlyTheStepsItIsFreeAndDropsForcesAskedWhileHeld) {
    using B = Rigidbody2D::BodyType;
    struct Case {
        const char* name;
        bool flat;
        // Takes both the object and its body because some ways act on the body and others on the
        // object or its parent. Passing false must undo what true did, as the loop goes back and
        // forth.
        void (*hold)(Object& o, Component& body, bool held);
    };
    const Case cases[] = {
        {"switched off", false, [](Object&, Component& b, bool held) { b.set_enabled(!held); }},
        {"inactive", false, [](Object& o, Component&, bool held) { o.set_active(!held); }},
        {"parent inactive", false, [](Object& o, Component&, bool held) { o.parent()->set_active(!held); }},
        {"kinematic", false, [](Object&, Component& b, bool held) { static_cast<Rigidbody&>(b).is_kinematic = held; }},
        {"2D switched off", true, [](Object&, Component& b, bool held) { b.set_enabled(!held); }},
        {"2D not simulated", true,
         [](Object&, Component& b, bool held) { static_cast<Rigidbody2D&>(b).simulated = !held; }},
        {"2D static", true,
         [](Object&, Component& b, bool held) {
             static_cast<Rigidbody2D&>(b).body_type = held ? B::Static : B::Dynamic;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        // The parent is there for the "parent inactive" case, which reaches it through o.parent().
        Object* o = w.create_object("slice", w.create_object("board"));
        Component* body = nullptr;
        if (c.flat) {
            auto* rb = o->add_component<Rigidbody2D>();
            rb->gravity_scale = 0;
            rb->velocity = {1, 0, 0};
            body = rb;
        } else {
            auto* rb = o->add_component<Rigidbody>();
            rb->use_gravity = false;
            rb->velocity = {1, 0, 0};
            body = rb;
        }
        // The two body kinds are read through their own types, since the shared Component pointer
        // gives no access to a velocity.
        auto velocity = [&] {
            return c.flat ? static_cast<Rigidbody2D*>(body)->velocity.x : static_cast<Rigidbody*>(body)->velocity.x;
        };
        float x = 0;
        // Covers a hold of two steps, a hold of one and two free steps running. With speed 1 and
        // steps of 0.5, x goes 0.5, 0.5, 0.5, 1, 1, 1.5, 2, all exact in a float, so plain
        // equality will do.
        for (bool held : {false, true, true, false, true, false, false}) {
            c.hold(*o, *body, held);
            if (held) {
                // If a force asked while held were saved up, the speed would jump from 1 to 6 in
                // the next free step, and both checks below would fail.
                if (c.flat)
                    static_cast<Rigidbody2D*>(body)->add_force({5, 0, 0}, ForceMode::VelocityChange);
                else
                    static_cast<Rigidbody*>(body)->add_force({5, 0, 0}, ForceMode::VelocityChange);
            }
            w.physics().step(0.5f);
            if (!held) x += 0.5f;
            EXPECT_EQ(o->position().x, x);
            EXPECT_EQ(velocity(), 1);
        }
    }
}

TEST(Rigidbodies, RemovingTheBodyLeavesTheObjectWhereItFell) {
    World w;
    Object* o = w.create_object("slice");
    auto* rb = o->add_component<Rigidbody>();
    w.step_frames(10);
    w.destroy(rb);
    // The resting place is read a frame after the destroy call, so the test holds whether the
    // removal takes effect at once or within that frame.
    w.step_frames(1);
    Vec3 at = o->position();
    EXPECT_LT(at.y, 0);
    w.step_frames(10);
    EXPECT_EQ(o->position(), at);
}

TEST(Rigidbodies, AFlungBodyLandsOnItsFloorAndSlidesToRestWithItsDrag) {
    World w;
    Object* o = w.create_object("slice");
    o->set_position({0, 1, 0});
    auto* rb = o->add_component<Rigidbody>();
    // The floor is a height for the object's own position, not for the underside of a volume: this
    // body has no volume and still stops at y = 0.5.
    rb->floor = 0.5f;
    rb->drag = 4;
    rb->add_force({400, 0, 0}, ForceMode::Acceleration);
    // Two seconds in all, enough for the half-unit drop and for the drag to use up the sideways
    // speed.
    for (int i = 0; i < 100; ++i) w.physics().step(0.02f);
    EXPECT_EQ(o->position().y, 0.5f) << "it fell through its floor";
    EXPECT_EQ(rb->velocity.y, 0);
    EXPECT_LT(std::abs(rb->velocity.x), 0.01f);
    // The push gives a speed of 400 * 0.02 = 8, and a drag of 4 uses that up in roughly 8 / 4 = 2
    // units, hence the bounds of 1 and 3.
    float x = o->position().x;
    EXPECT_GT(x, 1);
    EXPECT_LT(x, 3) << "drag should bring it to rest within a short slide";
    // Thrown upwards it still rises above the floor.
    rb->add_force({0, 5, 0}, ForceMode::VelocityChange);
    w.physics().step(0.02f);
    EXPECT_GT(o->position().y, 0.5f);
}

// A falling parent carries its child along. If the child's own fall were added on top it would
// drop twice as far, so the test checks that the starting offset of 1 is still there.
TEST(Rigidbodies, ABodyUnderAnotherFallingBodyIsNotCarriedTwice) {
    World w;
    Object* parent = w.create_object("parent");
    Object* child = w.create_object("child", parent);
    child->set_local_position({0, 1, 0});
    // Order matters here: the child moves before its parent does, so the parent's later move must
    // not shift it again.
    child->add_component<Rigidbody>();  // created first, so it is stepped first
    parent->add_component<Rigidbody>();
    for (int i = 0; i < 5; ++i) w.physics().step(0.02f);
    EXPECT_NEAR(child->position().y - 1, parent->position().y, 1e-5f);
}

TEST(Rigidbodies, A2DBodyFallsInThePlaneByItsGravityScaleUnlessKinematicOrNotSimulated) {
    World w;
    // Bodies start at depth 3 and get a push along z, so a final z of 3 shows that the push was
    // ignored.
    auto body = [&](const char* name, float scale, Rigidbody2D::BodyType t, bool sim) {
        Object* o = w.create_object(name);
        o->set_position({0, 0, 3});
        auto* rb = o->add_component<Rigidbody2D>();
        rb->gravity_scale = scale;
        rb->body_type = t;
        rb->simulated = sim;
        rb->add_force({0, 0, 50}, ForceMode::VelocityChange);  // depth is not a 2D direction
        return o;
    };
    using B = Rigidbody2D::BodyType;
    Object* heavy = body("heavy", 2, B::Dynamic, true);
    Object* kin = body("kinematic", 1, B::Kinematic, true);
    Object* off = body("off", 1, B::Dynamic, false);
    Object* stat = body("static", 1, B::Static, true);
    w.physics().step(0.02f);
    w.physics().step(0.02f);
    EXPECT_NEAR(heavy->get_component<Rigidbody2D>()->velocity.y, 2 * Physics::kGravity * 0.04f, 1e-5f);
    // The two steps move it by 1 and then 2 times 2 * g * 0.02 * 0.02, which is where the factor 3
    // comes from.
    expect_near(heavy->position(), {0, 2 * Physics::kGravity * 0.02f * 0.02f * 3, 3});
    for (Object* o : {kin, off, stat}) EXPECT_EQ(o->position(), (Vec3{0, 0, 3})) << o->name();
}

// ---- raycasts ----

TEST(Raycasts, TheNearestSwitchedOnVolumeOfAnActiveObjectIsHitTriggersIncluded) {
    struct Case {
        const char* name;
        void (*spoil)(Object& near);
        const char* expect;
    };
    const Case cases[] = {
        {"both on", [](Object&) {}, "near"},
        {"near is a trigger", [](Object& o) { o.get_component<Collider>()->is_trigger = true; }, "near"},
        {"near switched off", [](Object& o) { o.get_component<Collider>()->set_enabled(false); }, "far"},
        {"near deactivated", [](Object& o) { o.set_active(false); }, "far"},
        {"near's parent deactivated", [](Object& o) { o.parent()->set_active(false); }, "far"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.thing("far", {0, 0, 10}, {'b', 1});  // older, so list order alone would pick it
        Object* holder = s.world.create_object("holder");
        // Placed under a holder so that one case can deactivate the parent and leave the object's
        // own switch on.
        Object* near = s.thing("near", {0, 0, 5}, {'b', 1}, false, holder);
        c.spoil(*near);
        // The direction has length 3 on purpose: a caller need not pass a unit vector to get a
        // hit.
        auto hit = s.world.physics().raycast({0, 0, 0}, {0, 0, 3});
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->collider->object().name(), c.expect);
    }
}

TEST(Raycasts, HitPointDistanceAndNormalFollowTheShapeAndItsTransform) {
    struct Case {
        const char* name;
        ShapeDesc shape;
        Vec3 scale;
        float distance;
        Vec3 normal;
    };
    // About 0.707. It serves both as half the diagonal of a unit box, so a box turned by 45
    // degrees is met at 5 - 0.707, and as the size of each part of its face normal.
    const float r2 = std::sqrt(0.5f);
    const Case cases[] = {
        {"box", {'b', 1}, {1, 1, 1}, 4.5f, {0, 0, -1}},
        {"sphere", {'s', 1}, {1, 1, 1}, 4, {0, 0, -1}},
        {"box turned on its edge", {'b', 1, {0, 45, 0}}, {1, 1, 1}, 5 - r2, {-r2, 0, -r2}},
        {"box scaled by its parent", {'b', 1}, {2, 2, 2}, 4, {0, 0, -1}},
        {"sphere scaled unevenly takes the largest axis", {'s', 1}, {1, 3, 1}, 2, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        Object* parent = s.world.create_object("parent");
        // The scale sits on the parent, so the shape must take it from the whole chain. A unit box
        // scaled by 2 is met at 5 - 1 = 4, and a unit sphere scaled by {1, 3, 1} at 5 - 3 = 2,
        // although the ray runs along an axis scaled by 1.
        parent->set_local_scale(c.scale);
        s.thing("target", {0, 0, 5}, c.shape, false, parent);
        auto hit = s.world.physics().raycast({0, 0, 0}, {0, 0, 1});
        ASSERT_TRUE(hit);
        EXPECT_NEAR(hit->distance, c.distance, 1e-4f);
        expect_near(hit->point, {0, 0, c.distance});
        // The ray meets this box exactly on an edge between two faces, so the sign of the normal's
        // x is left open.
        if (c.shape.euler.y != 0) {
            // On an edge either face normal is right.
            EXPECT_NEAR(std::fabs(hit->normal.x), r2, 1e-4f);
            EXPECT_NEAR(hit->normal.z, -r2, 1e-4f);
        } else {
            expect_near(hit->normal, c.normal);
        }
    }
}

TEST(Raycasts, AllHitsComeNearestFirstAndVolumesHoldingTheOriginOr2DBoxesAreNotHit) {
    Scene s;
    // The farthest volume is made first, so hits returned in the order of creation would fail the
    // check.
    s.thing("c", {0, 0, 20}, {'s', 1});
    s.thing("a", {0, 0, 5}, {'b', 1});
    s.thing("b", {0, 0, 10}, {'b', 1});
    s.thing("box around the origin", {}, {'b', 4});
    // Spans z -1 to 3, so the ray starts inside it and must not report the way out.
    s.thing("sphere around the origin", {0, 0, 1}, {'s', 2});
    s.thing("flat", {0, 0, 2}, {'r', 5});
    s.thing("beside", {3, 0, 8}, {'b', 1});
    auto hits = s.world.physics().raycast_all({0, 0, 0}, {0, 0, 1});
    std::vector<std::string> names;
    std::vector<float> dist;
    for (auto& h : hits) names.push_back(h.collider->object().name()), dist.push_back(h.distance);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(dist, (std::vector<float>{4.5f, 9.5f, 19}));
    // Behind the origin lie only the far sides of the two volumes that hold it, and those do not
    // count as hits.
    EXPECT_FALSE(s.world.physics().raycast({0, 0, 0}, {0, 0, -1}));
    EXPECT_FALSE(s.world.physics().raycast({0, 0, 0}, {0, 0, 1}, 4.0f)) << "beyond the distance limit";
}

TEST(Raycasts, ACopiedObjectsVolumeIsHitAndTouches) {
    Scene s;
    Object* original = s.thing("piece", {0, 0, 5}, {'b', 1});
    // Switched off before the copy is made, so it cannot be hit or touched in the copy's place.
    // The copy is then switched on explicitly.
    original->set_active(false);
    Object* copy = s.world.instantiate(*original);
    copy->set_active(true);
    auto hit = s.world.physics().raycast({0, 0, 0}, {0, 0, 1});
    ASSERT_TRUE(hit);
    EXPECT_EQ(&hit->collider->object(), copy);
    s.thing("zone", {0, 0, 5}, {'b', 1}, true);
    s.world.step_frames(1);
    // One line from the zone and one from the copy, so the copied EventLog must still write to
    // this scene's log.
    EXPECT_EQ(s.take().size(), 2u);
}

// ---- pointer routing ----

namespace {
struct PointerProbe : Behaviour {
    int press = 0, drag = 0, release = 0;
    void on_pointer_press() override { ++press; }
    void on_pointer_drag() override { ++drag; }
    void on_pointer_release() override { ++release; }
};
}  // namespace

TEST(PointerOnVolumes, APressThroughTheMainCameraReachesTheNearestHitObjectAndDragsEveryFrameWhileHeld) {
    Scene s;
    Object* cam = s.world.create_object("camera");
    // The tag is what makes this the camera that presses go through. The test below builds the
    // same camera untagged and gets no hit.
    cam->set_tag("MainCamera");
    cam->set_position({0, 0, -10});
    cam->add_component<Camera>();
    Object* front = s.thing("front", {0, 0, 0}, {'b', 1});
    Object* back = s.thing("back", {0, 0, 3}, {'b', 1});
    auto* pf = front->add_component<PointerProbe>();
    auto* pb = back->add_component<PointerProbe>();
    const auto& set = s.world.settings();
    // The middle of the screen, where the camera's ray runs straight along z through the centres
    // of both boxes, with "front" met first.
    float cx = set.screen_width / 2.f, cy = set.screen_height / 2.f;

    s.world.input().press(cx, cy);
    s.world.step_frames(1);
    EXPECT_EQ(pf->press, 1);
    // A drag is called in the very frame of the press, so the three held frames that follow bring
    // the count to 4.
    EXPECT_EQ(pf->drag, 1);
    s.world.step_frames(3);  // held without moving
    EXPECT_EQ(pf->drag, 4);
    s.world.input().move(0, 0);  // off the object: the drag still goes to the pressed one
    s.world.step_frames(1);
    EXPECT_EQ(pf->drag, 5);
    s.world.input().release(0, 0);
    s.world.step_frames(2);
    EXPECT_EQ(pf->release, 1);
    // The frame of the release still gives one last drag, and the frame after it gives none.
    EXPECT_EQ(pf->drag, 6);
    EXPECT_EQ(pb->press + pb->drag + pb->release, 0);

    // A press on empty screen reaches nobody; a switched-off front lets the back be pressed.
    s.world.input().press(0, 0);
    // Press and release are both given before a frame runs, so the pair is handled within one
    // frame.
    s.world.input().release(0, 0);
    s.world.step_frames(1);
    EXPECT_EQ(pf->press, 1);
    // Only the volume is switched off. The object and its probe stay active, but the ray now
    // passes through to "back".
    front->get_component<Collider>()->set_enabled(false);
    s.world.input().press(cx, cy);
    s.world.step_frames(1);
    EXPECT_EQ(pb->press, 1);
}

TEST(PointerOnVolumes, WithoutAMainCameraAPressHitsNothing) {
    Scene s;
    Object* cam = s.world.create_object("camera");  // untagged
    cam->set_position({0, 0, -10});
    cam->add_component<Camera>();
    auto* p = s.thing("front", {}, {'b', 1})->add_component<PointerProbe>();
    s.world.input().press(540, 960);
    s.world.step_frames(1);
    EXPECT_EQ(p->press, 0);
    // Asks the ray directly as well, so the silence above is shown to come from the missing main
    // camera and not from how a press is delivered.
    EXPECT_EQ(s.world.physics().raycast_screen(540, 960), nullptr);
}

// ---- registration ----

TEST(PhysicsTypes, ContentSetsColliderBodyAndCameraFieldsByName) {
    // The types were registered once already when the program started, so this call also checks
    // that registering again does no harm.
    register_physics_types();
    Scene s;
    Object* o = s.world.create_object("o");
    // Writes a field through its registered name, as content does, and passes on the setter's
    // result, which differs between an accepted value and a refused one such as "sideways".
    auto set = [&](Component* c, const char* field, Value v) { return c->type()->field(field)->set(*c, v); };
    Component* box = o->add_component(*registry().find("BoxCollider"));
    EXPECT_EQ(set(box, "size", Vec3{1, 2, 3}), "");
    EXPECT_EQ(set(box, "is_trigger", true), "");
    // The field is read back through the C++ type, to show that the named write reached the real
    // member.
    EXPECT_EQ(static_cast<BoxCollider*>(box)->size, (Vec3{1, 2, 3}));
    EXPECT_TRUE(static_cast<BoxCollider*>(box)->is_trigger);
    Component* rb = o->add_component(*registry().find("Rigidbody2D"));
    EXPECT_EQ(set(rb, "body_type", "kinematic"), "");
    EXPECT_EQ(static_cast<Rigidbody2D*>(rb)->body_type, Rigidbody2D::BodyType::Kinematic);
    EXPECT_NE(set(rb, "body_type", "sideways"), "");
    Component* cam = o->add_component(*registry().find("Camera"));
    EXPECT_EQ(set(cam, "field_of_view", 40), "");
    EXPECT_EQ(static_cast<Camera*>(cam)->field_of_view, 40);
    for (const char* t : {"SphereCollider", "BoxCollider2D", "Rigidbody"}) EXPECT_NE(registry().find(t), nullptr) << t;
    // The base type is registered, so looking it up works, but with no create function it cannot
    // be added by name.
    EXPECT_EQ(registry().find("Collider")->create, nullptr) << "a bare collider has no shape";
}
