// Two worlds in one process (tests, a future editor): each keeps its own handles, volumes, bodies,
// cameras and audio hook, and a handle checks the type it is asked for.
#include <gtest/gtest.h>

#include <optional>

#include "engine/components.hpp"
#include "engine/engine_types.hpp"
#include "engine/physics.hpp"
#include "engine/world.hpp"

using namespace morsel;

namespace {

struct Marker : Behaviour {};

class WorldsTest : public ::testing::Test {
protected:
    void SetUp() override { register_engine_types(); }

    // A main camera at z = -10 looking down +z, and optionally a box in front of it.
    static void stage(World& w, bool with_box) {
        Object* cam = w.create_object("camera");
        cam->set_tag("MainCamera");
        cam->set_position({0, 0, -10});
        cam->add_component<Camera>();
        if (with_box) w.create_object("box")->add_component<BoxCollider>();
    }
};

}  // namespace

TEST_F(WorldsTest, HandlesOfOneWorldNeverResolveInAnotherAndDieWithTheirWorld) {
    World a, b;
    Object* in_a = a.create_object("same name");
    Object* in_b = b.create_object("same name");
    Ref<Object> ra(in_a), rb(in_b);
    Ref<Marker> ma(in_a->add_component<Marker>());
    EXPECT_EQ(ra.get(), in_a);
    EXPECT_EQ(rb.get(), in_b);
    EXPECT_FALSE(ra == rb);

    a.destroy(in_a);
    a.step_frames(1);
    EXPECT_FALSE(ra);
    EXPECT_FALSE(ma);
    EXPECT_EQ(rb.get(), in_b) << "a destroy in one world leaves the other's handles alone";
    EXPECT_EQ(b.find("same name"), in_b);

    // A world made after another is gone reuses no numbers: the old handles stay absent even
    // where the new world's first object takes the same slot.
    std::optional<World> gone(std::in_place);
    Ref<Object> old(gone->create_object("first"));
    Ref<Marker> old_marker(old->add_component<Marker>());
    gone.reset();
    EXPECT_FALSE(old);
    EXPECT_FALSE(old_marker);
    World fresh;
    Object* first = fresh.create_object("first");
    first->add_component<Marker>();
    EXPECT_EQ(first->id().index, old.id().index);
    EXPECT_FALSE(old);
    EXPECT_FALSE(old_marker);
}

TEST_F(WorldsTest, EachWorldSeesOnlyItsOwnVolumesBodiesCamerasAndSounds) {
    World a, b;
    stage(a, true);
    stage(b, false);
    ASSERT_NE(a.physics().raycast_screen(540, 960), nullptr);
    EXPECT_EQ(b.physics().raycast_screen(540, 960), nullptr) << "the other world's box is not in this one";
    EXPECT_EQ(&Camera::main(b)->world(), &b);

    Object* falling = a.create_object("falling");
    falling->add_component<Rigidbody>();
    b.step_frames(30);
    EXPECT_EQ(falling->position().y, 0) << "stepping one world moves no body of another";
    a.step_frames(2);  // the first physics step
    EXPECT_LT(falling->position().y, 0);

    std::vector<std::string> heard_a, heard_b;
    a.on_audio_play = [&](AudioSource& s, const AudioClip&) { heard_a.push_back(s.object().name()); };
    b.on_audio_play = [&](AudioSource& s, const AudioClip&) { heard_b.push_back(s.object().name()); };
    auto clip = std::make_shared<AudioClip>(AudioClip{.name = "ding", .length = 1});
    auto* src = b.create_object("bell")->add_component<AudioSource>();
    src->clip = clip;
    src->play();
    EXPECT_TRUE(heard_a.empty());
    EXPECT_EQ(heard_b, (std::vector<std::string>{"bell"}));
}

TEST_F(WorldsTest, AHandleReadsAbsentWhenItsTargetIsNotOfTheTypeAskedFor) {
    World w;
    auto* box = w.create_object("box")->add_component<BoxCollider>();
    HandleId id = box->id();
    EXPECT_EQ(Ref<BoxCollider>::from_id(id).get(), box);
    EXPECT_EQ(Ref<Collider>::from_id(id).get(), box) << "a base type finds it";
    EXPECT_EQ(Ref<Component>::from_id(id).get(), box);
    EXPECT_EQ(Ref<Camera>::from_id(id).get(), nullptr);
    EXPECT_EQ(Ref<SphereCollider>::from_id(id).get(), nullptr);
    EXPECT_EQ(Ref<Object>::from_id(id).get(), nullptr);
    EXPECT_EQ(Ref<Marker>::from_id(box->object().id()).get(), nullptr);
}
