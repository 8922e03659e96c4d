/*
 * Drives a World one frame at a time and compares the callbacks its components receive with an
 * expected list of strings. Probe appends a line to a shared log on each callback, prefixed with
 * its tagname, and the fixture points g_log at a fresh log before a test body runs. Tests then
 * create, deactivate, destroy, load or copy objects and read the log, often together with Ref
 * handles, to see what happened at once and what waited for step_frames.
 */
#include <gtest/gtest.h>

#include "engine/world.hpp"

using namespace morsel;

namespace {
// A global because add_component makes the Probe itself, leaving no chance to hand it a log before
// on_created runs. It must be set before a Probe is added.
std::vector<std::string>* g_log;

struct Probe : Behaviour {
    std::string tagname = "p";
    void on_created() override { g_log->push_back(tagname + ".created"); }
    void on_enable() override { g_log->push_back(tagname + ".enable"); }
    void on_disable() override { g_log->push_back(tagname + ".disable"); }
    void on_start() override { g_log->push_back(tagname + ".start"); }
    void on_frame_tick() override { g_log->push_back(tagname + ".tick"); }
    void on_destroy() override { g_log->push_back(tagname + ".destroy"); }
};

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { g_log = &log; }
    // Declared before world so that it is destroyed after it: a callback run while the world is
    // torn down still has a live vector to write to.
    std::vector<std::string> log;
    World world;
};
}  // namespace

TEST_F(LifecycleTest, CallsComeInFrameOrderAndStartPrecedesTheFirstTick) {
    Object* o = world.create_object("a");
    o->add_component<Probe>();
    EXPECT_EQ(log, (std::vector<std::string>{"p.created", "p.enable"}));
    world.step_frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"p.created", "p.enable", "p.start", "p.tick"}));
}

TEST_F(LifecycleTest, AnInactiveObjectIsCreatedOnlyWhenFirstActivated) {
    Object* parent = world.create_object("parent");
    parent->set_active(false);
    Object* child = world.create_object("child", parent);
    child->add_component<Probe>();
    world.step_frames(2);
    EXPECT_TRUE(log.empty());
    parent->set_active(true);
    EXPECT_EQ(log, (std::vector<std::string>{"p.created", "p.enable"}));
    parent->set_active(false);
    parent->set_active(true);
    // Reactivation adds another enable but no second created, which the count below confirms.
    EXPECT_EQ(log.back(), "p.enable");
    EXPECT_EQ(std::count(log.begin(), log.end(), "p.created"), 1);
}

TEST_F(LifecycleTest, DestroyTakesEffectAtTheEndOfTheFrameAndHandlesGoAbsent) {
    Object* o = world.create_object("a");
    auto* p = o->add_component<Probe>();
    Ref<Object> ro(o);
    Ref<Probe> rp(p);
    world.destroy(o);
    EXPECT_TRUE(ro);
    world.step_frames(1);
    EXPECT_FALSE(ro);
    EXPECT_FALSE(rp);
    EXPECT_EQ(log.back(), "p.destroy");
    EXPECT_EQ(world.find("a"), nullptr);
}

namespace {
// Two scenes built in code: "A" holds a probe, "B" holds nothing.
struct TwoScenes : SceneSource {
    bool build_scene(World& w, const std::string& name) override {
        // The tagname changes only after add_component returns, so callbacks made inside that call
        // log as "p." and later ones as "a.", such as the "a.destroy" expected after the load.
        if (name == "A") w.create_object("inA")->add_component<Probe>()->tagname = "a";
        return name == "A" || name == "B";
    }
    Object* build_template(World&, const std::string&) override { return nullptr; }
};
}  // namespace

TEST_F(LifecycleTest, ASceneLoadAtTheEndOfTheFrameLeavesOnlyKeptObjectsAndOldHandlesReadAbsent) {
    TwoScenes scenes;
    world.set_scene_source(&scenes);
    ASSERT_TRUE(world.load_scene_now("A"));
    Object* kept = world.create_object("kept");
    kept->keep_across_loads();
    Ref<Object> in_a(world.find("inA"));
    Ref<Probe> probe(in_a->get_component<Probe>());
    world.load_scene("B");
    EXPECT_TRUE(in_a) << "the load waits for the end of the frame";
    world.step_frames(1);
    EXPECT_FALSE(in_a);
    EXPECT_FALSE(probe);
    EXPECT_EQ(world.scene_name(), "B");
    EXPECT_EQ(world.find("kept"), kept);
    EXPECT_EQ(log.back(), "a.destroy");
}

// A copy asked for inside its own original (under itself or one of its children) copies the
// original as it was, lands where asked, keeps its local pose and runs its lifecycle once.
TEST_F(LifecycleTest, ACopyPlacedInsideItsOwnOriginalCopiesItAsItWasAndEnds) {
    for (bool under_leaf : {false, true}) {
        Object* original = world.create_object("original");
        Object* leaf = world.create_object("leaf", original);
        original->set_local_position({1, 2, 3});
        original->add_component<Probe>();
        // Drops the original's own entries, so the single "p.created" counted below belongs to the
        // copy.
        log.clear();
        Object* under = under_leaf ? leaf : original;
        Object* copy = world.instantiate(*original, under);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->parent(), under);
        EXPECT_EQ(under->children().back(), copy);
        EXPECT_EQ(copy->local_position(), (Vec3{1, 2, 3}));
        ASSERT_EQ(copy->child_count(), 1u);
        EXPECT_EQ(copy->child(0)->name(), "leaf");
        // With under_leaf true, the original's leaf now holds the copy, yet the copied leaf has no
        // children: the new object did not become part of what was copied.
        EXPECT_EQ(copy->child(0)->child_count(), 0u);
        EXPECT_EQ(std::count(log.begin(), log.end(), "p.created"), 1);
    }
}
