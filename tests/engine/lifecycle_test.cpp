#include <gtest/gtest.h>

#include "engine/world.hpp"

using namespace morsel;

namespace {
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
