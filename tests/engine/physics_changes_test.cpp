// A step looks only at the volumes it was told changed, so every way a volume can change between
// steps must reach it: parents that move, turn and scale, tweens on children, switches and
// activation, sizes (whole, by part and by field name), trigger flags, body kinds, re-parenting,
// volumes and bodies that come and go, forces, rays that work shapes out between steps, and
// switches that leave the live volumes as they were.
// After every step the contacts are checked against a plain walk over all pairs, and what is told
// against a world that tests every pair again.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "contact_log.hpp"
#include "engine/physics.hpp"
#include "engine/tween.hpp"
#include "engine/world.hpp"

using namespace morsel;

namespace {

[[maybe_unused]] const bool registered = (register_physics_types(), true);

using test_support::EventLog;
using test_support::Log;

constexpr float kStep = 1.f / 60;

// Frames never reach a physics step: the test steps physics itself, so it can look at the
// contacts with the scene exactly as the step saw it (tweens move things later in a frame).
ProjectSettings no_physics_in_frames() {
    ProjectSettings s;
    s.physics_rate = 1e-6f;
    return s;
}

// What the contact rules say of one pair, worked out from scratch.
bool should_touch(Collider& a, Collider& b, bool& unsure) {
    if (&a.object() == &b.object() || a.is_2d() != b.is_2d()) return false;
    const bool trigger = a.is_trigger || b.is_trigger;
    if (a.is_2d()) {
        Rigidbody2D *ra = a.attached_rigidbody_2d(), *rb = b.attached_rigidbody_2d();
        if ((ra && !ra->simulated) || (rb && !rb->simulated) || (ra && ra == rb)) return false;
        if (!trigger && !(ra && ra->is_dynamic()) && !(rb && rb->is_dynamic())) return false;
    } else {
        Rigidbody *ra = a.attached_rigidbody(), *rb = b.attached_rigidbody();
        if (ra && ra == rb) return false;
        if (!trigger && !(ra && !ra->is_kinematic) && !(rb && !rb->is_kinematic)) return false;
    }
    const Physics::Shape sa = Physics::shape_of(a), sb = Physics::shape_of(b);
    const bool ab = Physics::overlap(sa, sb);
    unsure = ab != Physics::overlap(sb, sa);  // touching to the last bit: either answer will do
    return ab;
}

struct Scene {
    World world{no_physics_in_frames()};
    Log log;
    std::mt19937 rng;
    std::vector<Object*> parents, carriers;  // carriers hold the volumes

    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    bool chance(float p) { return uniform(0, 1) < p; }
    Vec3 spot() { return {uniform(0, 8), uniform(0, 8), uniform(0, 8)}; }

    void add_volume(Object* o) {
        Collider* c = nullptr;
        switch (rng() % 3) {
            case 0: {
                auto* box = o->add_component<BoxCollider>();
                box->size = Vec3{uniform(0.3f, 2), uniform(0.3f, 2), uniform(0.3f, 2)};
                c = box;
                break;
            }
            case 1: {
                auto* ball = o->add_component<SphereCollider>();
                ball->radius = uniform(0.2f, 1);
                c = ball;
                break;
            }
            default: {
                auto* rect = o->add_component<BoxCollider2D>();
                rect->size = Vec3{uniform(0.3f, 2), uniform(0.3f, 2), 0};
                c = rect;
            }
        }
        c->is_trigger = chance(0.4f);
    }

    explicit Scene(unsigned seed) : rng(seed) {
        for (int p = 0; p < 10; ++p) {
            Object* o = world.create_object("p" + std::to_string(p));
            o->set_position(spot());
            if (chance(0.3f)) {
                auto* b = o->add_component<Rigidbody>();
                b->use_gravity = false;
                b->is_kinematic = chance(0.3f);
                b->velocity = {uniform(-2, 2), uniform(-2, 2), uniform(-2, 2)};
            }
            parents.push_back(o);
        }
        for (int i = 0; i < 70; ++i) {
            Object* up = chance(0.15f) && !carriers.empty() ? carriers[rng() % carriers.size()]
                         : chance(0.7f)                     ? parents[rng() % parents.size()]
                                                            : nullptr;
            Object* o = world.create_object("v" + std::to_string(i), up);
            o->set_position(spot());
            add_volume(o);
            if (chance(0.15f)) add_volume(o);  // a second volume on the same object
            if (chance(0.2f)) {
                if (o->get_component<BoxCollider2D>()) {
                    auto* b = o->add_component<Rigidbody2D>();
                    b->gravity_scale = 0;
                    b->velocity = {uniform(-2, 2), uniform(-2, 2), 0};
                } else {
                    auto* b = o->add_component<Rigidbody>();
                    b->use_gravity = false;
                    b->velocity = {uniform(-2, 2), uniform(-2, 2), uniform(-2, 2)};
                }
            }
            o->add_component<EventLog>()->log = &log;
            carriers.push_back(o);
        }
        world.step_frames(1);
    }

    std::vector<Collider*> volumes() const {
        std::vector<Collider*> out;
        for (Object* o : carriers)
            for (auto& c : o->components())
                if (auto* v = dynamic_cast<Collider*>(c.get()); v && v->live_in(world)) out.push_back(v);
        return out;
    }

    // One change, named by `what` and picked by `pick`, the same in every scene built alike.
    void change(unsigned what, std::mt19937& pick) {
        auto u = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(pick); };
        Object* parent = parents[pick() % parents.size()];
        Object* o = carriers[pick() % carriers.size()];
        Collider* c = o->get_component<Collider>();
        switch (what) {
            case 0: parent->set_position({u(0, 8), u(0, 8), u(0, 8)}); break;
            case 1: parent->set_euler_angles({0, 0, u(0, 360)}); break;
            case 2: parent->set_local_scale({u(0.5f, 2), u(0.5f, 2), u(0.5f, 2)}); break;
            case 3: world.tweens().local_move(o, {u(-2, 2), u(-2, 2), u(-2, 2)}, u(0.05f, 0.3f)); break;
            case 4: o->set_local_position(o->local_position() + Vec3{u(-1, 1), 0, 0}); break;
            case 5:
                if (c) c->set_enabled(!c->enabled());
                break;
            case 6: {
                Object* which = pick() % 2 ? parent : o;
                which->set_active(!which->active_self());
                break;
            }
            case 7:
                if (auto* box = o->get_component<BoxCollider>()) box->size.y = u(0.2f, 3);
                if (auto* ball = o->get_component<SphereCollider>()) ball->radius *= u(0.5f, 2);
                if (auto* rect = o->get_component<BoxCollider2D>()) rect->offset = Vec3{u(-1, 1), u(-1, 1), 0};
                break;
            case 8:  // by field name, as content and scenarios write
                if (c && c->kind() == Collider::Kind::Sphere)
                    c->type()->field("radius")->set(*c, Value(u(0.2f, 1)));
                else if (c)
                    c->type()->field("size")->set(*c, Value(Vec3{u(0.2f, 2), u(0.2f, 2), u(0.2f, 2)}));
                break;
            case 9:
                if (c) c->is_trigger = !c->is_trigger;
                if (c && pick() % 2) c->type()->field("is_trigger")->set(*c, Value(!c->is_trigger));
                break;
            case 10: o->set_parent(pick() % 4 ? parent : nullptr, pick() % 2); break;
            case 11:
                if (auto* b = o->get_component<Rigidbody>()) b->is_kinematic = !b->is_kinematic;
                if (auto* b = o->get_component<Rigidbody2D>()) {
                    if (pick() % 2)
                        b->simulated = !b->simulated;
                    else
                        b->body_type = b->is_dynamic() ? Rigidbody2D::BodyType::Static : Rigidbody2D::BodyType::Dynamic;
                }
                if (auto* b = parent->get_component<Rigidbody>()) b->is_kinematic = !b->is_kinematic;
                break;
            case 12:
                if (auto* b = o->get_component<Rigidbody>())
                    b->set_enabled(!b->enabled());
                else if (auto* b2 = o->get_component<Rigidbody2D>())
                    world.destroy(b2);
                else if (o->get_component<BoxCollider2D>())
                    o->add_component<Rigidbody2D>()->gravity_scale = 0;
                else
                    o->add_component<Rigidbody>()->use_gravity = false;
                break;
            case 13:
                if (c && o->get_components_in_children<Collider>(true).size() > 1)
                    world.destroy(c);
                else
                    add_volume(o);
                break;
            case 14:
                if (auto* b = o->get_component<Rigidbody>()) b->add_force({u(-50, 50), 0, 0}, ForceMode::Impulse);
                if (auto* b = parent->get_component<Rigidbody>()) b->add_force({0, u(-50, 50), 0}, ForceMode::Force);
                break;
            case 15:
                // Shapes worked out between steps, then a move.
                world.physics().raycast({u(0, 8), u(0, 8), -5}, {0, 0, 1});
                parent->set_position(parent->position() + Vec3{u(-1, 1), 0, 0});
                world.physics().raycast({u(0, 8), u(0, 8), -5}, {0, 0, 1});
                break;
            case 16: o->set_local_position(o->local_position()); break;  // a write that changes nothing
            case 17: {                                                   // activation moves on, the live volumes stay
                auto* log = o->get_component<EventLog>();
                log->set_enabled(!log->enabled());
                break;
            }
        }
    }
};

}  // namespace

TEST(PhysicsChanges, EveryWayAVolumeChangesReachesTheNextStepsContacts) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Scene kept(seed), every(seed);
        every.world.physics().set_retest_all(true);
        std::mt19937 pick(seed * 7919);
        size_t events = 0, touching = 0;
        for (int step = 0; step < 150; ++step) {
            // Some steps change nothing, so kept answers carry over more than one step.
            const unsigned changes = step % 5 == 4 ? 0 : 1 + pick() % 3;
            for (unsigned k = 0; k < changes; ++k) {
                const unsigned what = pick() % 18;
                const auto state = pick();
                std::mt19937 a(state), b(state);
                kept.change(what, a);
                every.change(what, b);
            }
            kept.world.step_frames(1);
            every.world.step_frames(1);
            kept.world.physics().step(kStep);
            every.world.physics().step(kStep);
            ASSERT_EQ(kept.log, every.log) << "step " << step;
            events += kept.log.size();
            kept.log.clear();
            every.log.clear();

            const std::vector<Collider*> live = kept.volumes();
            // Every pair among the live volumes as the rules say, and no contact besides them.
            size_t found = 0;
            for (size_t i = 0; i < live.size(); ++i)
                for (size_t j = i + 1; j < live.size(); ++j) {
                    bool unsure = false;
                    const bool want = should_touch(*live[i], *live[j], unsure);
                    const bool have = kept.world.physics().touching(*live[i], *live[j]);
                    found += have;
                    if (unsure) continue;
                    ASSERT_EQ(have, want)
                        << "step " << step << ": " << live[i]->object().name() << " and " << live[j]->object().name();
                }
            ASSERT_EQ(kept.world.physics().contact_count(), found) << "step " << step;
            touching += found;
        }
        EXPECT_GT(events, 200u);  // contacts really came and went
        EXPECT_GT(touching, 1000u);
    }
}
