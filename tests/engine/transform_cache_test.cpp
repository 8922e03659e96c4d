// Cached world poses and activity against a plain walk up the hierarchy, compared as bits.
// Random local writes, re-parenting, copies and activation changes; no frames run except to
// let destruction happen.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "engine/world.hpp"

using namespace morsel;

namespace {

// The uncached computation, written out from the definitions.
Quat ref_rotation(const Object& o) {
    return o.parent() ? ref_rotation(*o.parent()) * o.local_rotation() : o.local_rotation();
}
Vec3 ref_scale(const Object& o) {
    return o.parent() ? scale(ref_scale(*o.parent()), o.local_scale()) : o.local_scale();
}
Vec3 ref_transform_point(const Object& o, Vec3 v) {
    Vec3 p = o.local_position() + o.local_rotation().rotate(scale(o.local_scale(), v));
    return o.parent() ? ref_transform_point(*o.parent(), p) : p;
}
Vec3 ref_position(const Object& o) {
    return o.parent() ? ref_transform_point(*o.parent(), o.local_position()) : o.local_position();
}
bool ref_active(const Object& o) { return o.active_self() && (!o.parent() || ref_active(*o.parent())); }

std::string show(Vec3 v) {
    std::ostringstream s;
    s << v.x << "," << v.y << "," << v.z;
    return s.str();
}
std::string show(Quat q) {
    std::ostringstream s;
    s << q.x << "," << q.y << "," << q.z << "," << q.w;
    return s.str();
}

// Reads every cached value of `o` (in an order picked by `salt`, so some reads find a parent
// already cleaned and some do not) and compares each with the walk.
void expect_matches_walk(const Object& o, Vec3 probe, unsigned salt) {
    SCOPED_TRACE(object_path(o));
    for (unsigned k = 0; k < 5; ++k) {
        switch ((k + salt) % 5) {
            case 0: {
                Vec3 got = o.position(), want = ref_position(o);
                EXPECT_TRUE(same_bits(got, want)) << "position " << show(got) << " want " << show(want);
                break;
            }
            case 1: {
                Quat got = o.rotation(), want = ref_rotation(o);
                EXPECT_TRUE(same_bits(got, want)) << "rotation " << show(got) << " want " << show(want);
                break;
            }
            case 2: {
                Vec3 got = o.lossy_scale(), want = ref_scale(o);
                EXPECT_TRUE(same_bits(got, want)) << "scale " << show(got) << " want " << show(want);
                break;
            }
            case 3: {
                for (Vec3 v : {probe, Vec3{}, Vec3{-0.f, 0.f, -0.f}}) {
                    Vec3 got = o.transform_point(v), want = ref_transform_point(o, v);
                    EXPECT_TRUE(same_bits(got, want))
                        << "point " << show(v) << " -> " << show(got) << " want " << show(want);
                }
                break;
            }
            case 4: EXPECT_EQ(o.active_in_hierarchy(), ref_active(o)); break;
        }
    }
}

struct RandomScene {
    World world;
    std::mt19937 rng;
    std::vector<Ref<Object>> objects;

    explicit RandomScene(unsigned seed) : rng(seed) {
        for (int i = 0; i < 40; ++i) objects.emplace_back(world.create_object("o" + std::to_string(i), pick()));
    }
    int roll(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    // Mostly ordinary numbers, sometimes the values that catch a careless cache: both zeros,
    // a repeat of the last value, a negative scale.
    float number() {
        switch (roll(10)) {
            case 0: return 0.f;
            case 1: return -0.f;
            case 2: return static_cast<float>(roll(3) - 1);
            default: return std::uniform_real_distribution<float>(-5, 5)(rng);
        }
    }
    Vec3 vec() { return {number(), number(), number()}; }
    Quat quat() {
        return Quat::euler(
            {static_cast<float>(roll(360)), static_cast<float>(roll(360)), static_cast<float>(roll(360))});
    }
    Object* pick() {
        std::vector<Object*> live;
        for (auto& r : objects)
            if (r) live.push_back(r.get());
        if (live.empty() || roll(6) == 0) return nullptr;
        return live[static_cast<size_t>(roll(static_cast<int>(live.size())))];
    }

    static size_t size(const Object& o) {
        size_t n = 1;
        for (auto* c : o.children()) n += size(*c);
        return n;
    }
    void track(const Object& o) {
        objects.emplace_back(&o);
        for (auto* c : o.children()) track(*c);
    }

    void mutate() {
        Object* o = pick();
        if (!o) return;
        switch (roll(14)) {
            case 0: o->set_local_position(vec()); break;
            case 1: o->set_local_position(o->local_position()); break;
            case 2: o->set_local_rotation(quat()); break;
            case 3: o->set_local_euler_angles(vec() * 40.f); break;
            case 4: o->set_local_scale(roll(4) ? vec() : Vec3{1, 1, 1}); break;
            case 5: o->set_position(vec()); break;
            case 6: o->set_rotation(quat()); break;
            case 7: o->set_euler_angles(vec() * 40.f); break;
            case 8: o->set_parent(pick(), roll(2) == 0); break;
            case 9: o->set_active(!o->active_self()); break;
            case 10: objects.emplace_back(world.create_object("new", o)); break;
            case 11: {
                Object* under = roll(2) ? pick() : nullptr;
                if (under && under->is_descendant_of(o)) under = nullptr;  // a copy into itself is not ours to test
                if (size(*o) < 20) track(*world.instantiate(*o, under));
                break;
            }
            case 12:
                // Read before the write above it, so the write must reach a clean object.
                (void)o->position();
                if (o->parent()) o->parent()->set_local_position(vec());
                break;
            case 13:
                world.destroy(o);
                world.step_frames(1);
                break;
        }
    }
};

}  // namespace

TEST(WorldPoseCache, RandomWritesReparentingAndCopiesReadTheSameBitsAsTheWalk) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomScene s(seed);
        for (int step = 0; step < 400; ++step) {
            s.mutate();
            // A few reads each step, so caches are sometimes clean and sometimes not when a write comes.
            for (int k = 0; k < 3; ++k)
                if (Object* o = s.pick()) expect_matches_walk(*o, s.vec(), static_cast<unsigned>(s.roll(5)));
            if (testing::Test::HasFailure()) return;
        }
        for (auto& r : s.objects)
            if (r) expect_matches_walk(*r, s.vec(), 0);
    }
}

TEST(WorldPoseCache, AWriteAtTheTopReachesADeepLeafReadBefore) {
    World w;
    Object* top = w.create_object("top");
    Object* o = top;
    for (int i = 0; i < 6; ++i) {
        o = w.create_object("level", o);
        o->set_local_position({1, 0, 0});
    }
    Object* mid = o->parent()->parent();
    (void)mid->position();  // the upper half clean, the leaf still dirty
    top->set_local_position({0, 5, 0});
    (void)o->position();  // now all clean
    top->set_local_euler_angles({0, 90, 0});
    (void)mid->rotation();
    top->set_local_scale({2, 2, 2});
    expect_matches_walk(*o, {1, 2, 3}, 0);
    EXPECT_NEAR(o->position().z, -12, 1e-4);  // six steps along x, doubled, turned a quarter about y
    // Equal as numbers is not the same write: -0 over 0 must land.
    top->set_local_position({-0.f, 5, 0});
    EXPECT_TRUE(std::signbit(top->local_position().x));
    EXPECT_TRUE(std::signbit(top->position().x));
}

TEST(ActiveInHierarchy, FollowsParentsPrototypesAndCopies) {
    World w;
    Object* off = w.create_object("off");
    off->set_active(false);
    Object* born_under_off = w.create_object("child", off);
    EXPECT_FALSE(born_under_off->active_in_hierarchy());

    Object* proto = w.create_prototype("proto");
    Object* part = w.create_object("part", proto);
    EXPECT_FALSE(proto->active_in_hierarchy());
    EXPECT_FALSE(part->active_in_hierarchy());
    Object* copy = w.instantiate(*proto);
    ASSERT_EQ(copy->child_count(), 1u);
    EXPECT_TRUE(copy->active_in_hierarchy());
    EXPECT_TRUE(copy->child(0)->active_in_hierarchy());

    // A copy of an inactive object stays inactive wherever it lands; moving it out of an inactive
    // parent wakes its children.
    Object* copy_of_off = w.instantiate(*off);
    EXPECT_FALSE(copy_of_off->child(0)->active_in_hierarchy());
    born_under_off->set_parent(copy);
    EXPECT_TRUE(born_under_off->active_in_hierarchy());
    copy->set_active(false);
    EXPECT_FALSE(born_under_off->active_in_hierarchy());
    copy->set_parent(off);
    copy->set_active(true);
    EXPECT_FALSE(born_under_off->active_in_hierarchy());  // still under the inactive one
    off->set_active(true);
    EXPECT_TRUE(born_under_off->active_in_hierarchy());
}
