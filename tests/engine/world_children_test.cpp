// Child lists against a plain model of the hierarchy: random creations, re-parents and destroys
// move lists in and out of their in-place room and through recycled blocks, several Worlds share
// the blocks, and every list must keep its members and their order. Game time only.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "engine/world.hpp"

using namespace morsel;

namespace {

struct Model {
    World world;
    std::vector<Object*> objects;  // live ones
    std::map<const Object*, std::vector<Object*>> kids;
    std::vector<Object*> roots;

    std::vector<Object*>& list_of(Object* parent) { return parent ? kids[parent] : roots; }

    Object* create(Object* parent) {
        Object* o = world.create_object("o", parent);
        objects.push_back(o);
        list_of(parent).push_back(o);
        return o;
    }
    void reparent(Object* o, Object* p) {
        if (p == o->parent() || p == o || (p && p->is_descendant_of(o))) return;  // refused: no change
        std::erase(list_of(o->parent()), o);
        o->set_parent(p);
        list_of(p).push_back(o);
    }
    void destroy(Object* o) {
        std::vector<Object*> doomed{o};
        for (size_t i = 0; i < doomed.size(); ++i)
            for (Object* c : kids[doomed[i]]) doomed.push_back(c);
        std::erase(list_of(o->parent()), o);
        for (Object* d : doomed) {
            kids.erase(d);
            std::erase(objects, d);
        }
        world.destroy(o);
        world.step(1.f / 60);
    }
    void expect_matches() {
        EXPECT_EQ(std::vector<Object*>(world.roots().begin(), world.roots().end()), roots);
        for (Object* o : objects) {
            const std::vector<Object*>& want = kids[o];
            const ChildList& got = o->children();
            ASSERT_EQ(got.size(), want.size());
            EXPECT_EQ(std::vector<Object*>(got.begin(), got.end()), want);
            EXPECT_EQ(std::vector<Object*>(got.rbegin(), got.rend()), std::vector<Object*>(want.rbegin(), want.rend()));
            for (size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(o->child(i), want[i]);
                EXPECT_EQ(want[i]->sibling_index(), i);
                EXPECT_EQ(want[i]->parent(), o);
            }
            EXPECT_EQ(o->child(want.size()), nullptr);
        }
    }
};

TEST(ChildLists, KeepTheirMembersAndOrderThroughRandomCreationsReparentsAndDestroysInTwoWorlds) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto pick = [&rng](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
        // Two Worlds in turn, so blocks one gives back are taken by the other.
        Model a, b;
        for (int step = 0; step < 1500; ++step) {
            Model& m = pick(2) ? a : b;
            const size_t roll = pick(10);
            // A few hubs collect many children, so lists pass through several block sizes.
            auto any = [&]() -> Object* {
                if (m.objects.empty() || pick(8) == 0) return nullptr;
                return m.objects[pick(2) ? pick(std::min<size_t>(m.objects.size(), 3)) : pick(m.objects.size())];
            };
            if (roll < 5 || m.objects.size() < 4) {
                m.create(any());
            } else if (roll < 8) {
                m.reparent(m.objects[pick(m.objects.size())], any());
            } else if (roll == 8) {
                m.destroy(m.objects[pick(m.objects.size())]);
            } else {
                m.world.begin_build();  // a load's end lays spare blocks by
                m.create(any());
                m.world.end_build();
            }
            if (step % 50 == 0) {
                a.expect_matches();
                b.expect_matches();
            }
        }
        a.expect_matches();
        b.expect_matches();
    }
}

// Lists taken from the front (a scene's roots as it unloads, a queue of children) and filled again
// at the back: the room freed at the front is reused or dropped without losing or reordering any.
TEST(ChildLists, KeepTheirOrderWhenTakenFromTheFrontAndFilledAgain) {
    Model m;
    Object* hub = m.create(nullptr);
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 40; ++i) m.create(hub);
        for (int i = 0; i < 30; ++i) m.destroy(m.kids[hub].front());
        m.expect_matches();
        m.destroy(m.kids[hub][m.kids[hub].size() / 2]);  // one from the middle, nearer the back
        m.destroy(m.kids[hub][1]);                       // and one near the front
        m.expect_matches();
    }
    while (!m.kids[hub].empty()) m.destroy(m.kids[hub].front());
    for (int i = 0; i < 5; ++i) m.create(hub);
    m.expect_matches();
}

}  // namespace
