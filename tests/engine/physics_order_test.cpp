// The order contacts are found in is rebuilt each step without a general sort; these check it
// against a plain sort while volumes join, leave, come back and move, in 3D and 2D at once.
// Exact frame stepping; two worlds built and changed the same way must tell the same.
#include <gtest/gtest.h>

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

// A crowd in a small room where every change is drawn from one seed, so two of them stay alike.
struct Crowd {
    static constexpr float kRoom = 5;
    World world{one_step_per_frame()};
    Log log;
    std::mt19937 rng;
    std::vector<Ref<Object>> objects;
    int named = 0;

    explicit Crowd(unsigned seed, bool plain) : rng(seed) {
        world.physics().set_plain_contact_sort(plain);
        for (int i = 0; i < 60; ++i) add_object();
    }
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    Object* pick() {
        std::erase_if(objects, [](const Ref<Object>& o) { return !o.get(); });
        return objects.empty() ? nullptr : objects[rng() % objects.size()].get();
    }
    void add_volume(Object* o) {
        Collider* c = nullptr;
        switch (rng() % 3) {
            case 0: c = o->add_component<BoxCollider>(); break;
            case 1: c = o->add_component<SphereCollider>(); break;
            case 2: c = o->add_component<BoxCollider2D>(); break;
        }
        c->is_trigger = rng() % 3 == 0;
    }
    void add_object() {
        Object* parent = !objects.empty() && rng() % 5 == 0 ? pick() : nullptr;
        Object* o = world.create_object("o" + std::to_string(named++), parent);
        o->set_position({uniform(0, kRoom), uniform(0, kRoom), uniform(0, kRoom)});
        add_volume(o);
        if (rng() % 3 == 0) {
            auto* b = o->add_component<Rigidbody>();
            b->use_gravity = false;
            b->velocity = {uniform(-2, 2), uniform(-2, 2), uniform(-2, 2)};
        } else if (rng() % 3 == 0) {
            auto* b = o->add_component<Rigidbody2D>();
            b->gravity_scale = 0;
            b->velocity = {uniform(-2, 2), uniform(-2, 2), 0};
        }
        o->add_component<EventLog>()->log = &log;
        objects.push_back(Ref<Object>(o));
    }
    // One change of the kinds that make volumes join, leave or come back.
    void change() {
        Object* o = pick();
        if (!o) return add_object();
        switch (rng() % 8) {
            case 0: add_object(); break;
            case 1: add_volume(o); break;  // a second volume joins late on an old object
            case 2: world.destroy(o); break;
            case 3:
                if (auto* c = o->get_component<Collider>()) world.destroy(c);
                break;
            case 4: o->set_active(!o->active_self()); break;
            case 5:
                if (auto* c = o->get_component<Collider>()) c->set_enabled(!c->enabled());
                break;
            case 6: {
                Object* under = rng() % 2 ? pick() : nullptr;
                if (under && under->is_descendant_of(o)) under = nullptr;
                objects.push_back(Ref<Object>(world.instantiate(*o, under)));
                break;
            }
            case 7: o->set_position({uniform(0, kRoom), uniform(0, kRoom), uniform(0, kRoom)}); break;
        }
    }
};

}  // namespace

TEST(ContactOrder, ContactsOrderedByCountingTellTheSameAsAPlainSortWhileVolumesJoinLeaveAndReturn) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Crowd runs(seed, false), plain(seed, true);
        size_t events = 0;
        for (int frame = 0; frame < 150; ++frame) {
            runs.world.step_frames(1);
            plain.world.step_frames(1);
            ASSERT_EQ(runs.log, plain.log) << "frame " << frame;
            ASSERT_EQ(runs.world.physics().contact_count(), plain.world.physics().contact_count());
            events += runs.log.size();
            runs.log.clear();
            plain.log.clear();
            for (int k = 0; k < 4; ++k) {
                runs.change();
                plain.change();
            }
        }
        EXPECT_GT(events, 300u);  // contacts really came and went
    }
}
