// Animators, legacy animations, audio timing, the look-at constraint and type registration.
#include "engine/components.hpp"

#include <gtest/gtest.h>

#include <typeindex>

#include "engine/engine_types.hpp"
#include "engine/world.hpp"

using namespace morsel;

namespace {
// The registry calls hit on a component, which has no way to reach the fixture, so the results go
// through this pointer. SetUp aims it at the current test's vector, and it is valid only while
// that fixture lives.
std::vector<int>* g_hits;

struct AnimProbe : Behaviour {
    void hit(int v) { g_hits->push_back(v); }
};

// The text must be well-formed JSON, since parse throws otherwise. Bad content in the cases below
// is therefore valid JSON of the wrong shape.
Value json_value(const char* text) {
    return JsonValue{std::make_shared<const nlohmann::json>(nlohmann::json::parse(text))};
}

class ComponentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_engine_types();
        // The fixture is built anew for each test while the registry outlasts it, so the static
        // makes the probe's registration happen once per process.
        static bool once = [] {
            registry().add<AnimProbe>("AnimProbe").op("hit", &AnimProbe::hit);
            return true;
        }();
        (void)once;
        g_hits = &hits;
    }
    // Sets a field by name through the registry instead of through the C++ member, so the field's
    // own checks run. An empty string means success, otherwise it is the error text. Neither
    // lookup is checked for null, so the type and field must be registered.
    std::string set_field(Component& c, const char* type, const char* field, const Value& v) {
        return registry().find(type)->field(field)->set(c, v);
    }
    // Declared before the world so that it is destroyed after it: g_hits still points at a live
    // vector while the world is torn down.
    std::vector<int> hits;
    World world;
};

// "pour" raises weight 3 by 50 per second up to 100 at 2 s, and its event falls at 1.5 s, between
// two keys. The track's target is the name of a child of the animated object.
constexpr const char* kPourStates = R"([
  {"name": "idle"},
  {"name": "pour",
   "tracks": [{"target": "liquid", "property": "blend:3", "keyframes": [[0, 0], [1, 50], [2, 100]]}],
   "events": [{"time": 1.5, "binding": {"component": "AnimProbe", "op": "hit", "arg": 4}}]}
])";
}  // namespace

TEST_F(ComponentsTest, AnAnimatorStateDrivesABlendWeightAlongItsKeyframesPausesWhileDisabledAndFiresItsEventOnce) {
    Object* jug = world.create_object("jug");
    jug->add_component<AnimProbe>();
    auto* anim = jug->add_component<Animator>();
    Object* liquid = world.create_object("liquid", jug);
    auto* mesh = liquid->add_component<SkinnedMeshRenderer>();
    mesh->mesh = std::make_shared<Mesh>(Mesh{.name = "liquid", .primitive = "box", .blend_shapes = 8});
    ASSERT_EQ(set_field(*anim, "Animator", "states", json_value(kPourStates)), "");
    anim->default_state = "idle";

    world.step_frames(1);
    EXPECT_EQ(anim->current_state(), "idle");
    anim->play("pour");
    // A frame is a sixtieth of a second here, so 30 frames are 0.5 s, halfway to the key of 50: a
    // weight of 25.
    world.step_frames(30);
    EXPECT_NEAR(mesh->get_blend_shape_weight(3), 25, 0.5);
    EXPECT_EQ(mesh->blend_shape_weights.size(), 8u);  // sized from the mesh
    world.step_frames(30);
    EXPECT_NEAR(mesh->get_blend_shape_weight(3), 50, 0.5);

    anim->set_enabled(false);
    // A whole second passes while disabled. Had the state kept running, the weight would have
    // reached 100.
    world.step_frames(60);
    EXPECT_NEAR(mesh->get_blend_shape_weight(3), 50, 0.5);
    anim->set_enabled(true);
    anim->play("pour");  // playing the current state again resumes it
    // The state has now run 30 + 30 + 31 = 91 frames, about 1.52 s, giving a weight near 76. The
    // extra frame carries it clearly past the event at 1.5 s. A restart instead of a resume would
    // show about 26 and no hit.
    world.step_frames(31);
    EXPECT_NEAR(mesh->get_blend_shape_weight(3), 75, 1);
    EXPECT_EQ(hits, (std::vector<int>{4}));

    world.step_frames(60);
    EXPECT_EQ(mesh->get_blend_shape_weight(3), 100);  // the last key exactly, held
    EXPECT_EQ(hits, (std::vector<int>{4}));

    anim->play_from("pour", 0);  // a restart fires the event again
    // 100 frames are about 1.67 s, enough to pass the event once more from time zero.
    world.step_frames(100);
    EXPECT_EQ(hits, (std::vector<int>{4, 4}));
}

TEST_F(ComponentsTest, AuthoredStatesThatDoNotFitAreRefusedWhenTheFieldIsSet) {
    Object* o = world.create_object("o");
    auto* anim = o->add_component<Animator>();
    ASSERT_EQ(set_field(*anim, "Animator", "states", json_value(kPourStates)), "");
    struct Case {
        const char* json;
        const char* says;
    };
    // Each case holds a fragment that the error must contain, so the rest of the wording is free
    // to change. The last one uses the object form, where the key is the state's name.
    for (Case c : {
             Case{R"(3)", "list of states"},
             Case{R"([{"tracks": []}])", "expected a name"},
             Case{R"([{"name": "a"}, {"name": "a"}])", "named twice"},
             Case{R"([{"name": "a", "tracks": [{"property": "blend:x", "keyframes": [[0, 1]]}]}])", "unknown property"},
             Case{R"([{"name": "a", "tracks": [{"property": "alpha", "keyframes": [[1, 0], [0, 1]]}]}])",
                  "must not decrease"},
             Case{R"([{"name": "a", "tracks": [{"property": "alpha", "keyframes": [[0]]}]}])", "[time, value]"},
             Case{R"([{"name": "a", "tracks": [{"property": "alpha", "keyframe": [[0, 1]]}]}])",
                  "unknown key \"keyframe\""},
             Case{R"([{"name": "a", "events": [{"time": 1, "binding": {"op": "x"}}]}])", "component"},
             Case{R"({"a": {"events": [{"time": -1, "binding": {"component": "A", "op": "x"}}]}})", "time"},
         }) {
        SCOPED_TRACE(c.json);
        std::string err = set_field(*anim, "Animator", "states", json_value(c.json));
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        // "pour" was loaded before the loop, so finding it after each refusal shows that a bad
        // value replaces nothing, not even in part.
        EXPECT_NE(anim->states.find("pour"), nullptr);  // the old states stay
    }
    // A valid value in the object form does replace the list, and a state may be empty.
    EXPECT_EQ(set_field(*anim, "Animator", "states", json_value(R"({"a": {}, "b": {}})")), "");
    EXPECT_NE(anim->states.find("b"), nullptr);
}

TEST_F(ComponentsTest, ALegacyAnimationRestartsOnPlayAndStopsAtItsEnd) {
    Object* o = world.create_object("star");
    auto* anim = o->add_component<Animation>();
    ASSERT_EQ(
        set_field(
            *anim, "Animation", "states",
            json_value(R"([{"name": "pop", "tracks": [{"property": "scale", "keyframes": [[0, 0], [0.5, 1]]}]}])")),
        "");
    anim->play("pop");
    world.step_frames(15);
    // The track names no target and moves the object's own scale. 15 frames are 0.25 s of the 0.5
    // s ramp, so the scale is 0.5.
    EXPECT_NEAR(o->local_scale().x, 0.5, 0.02);
    anim->play("pop");
    world.step_frames(6);
    // 6 frames after the restart are 0.1 s, a scale of 0.2. Had play resumed, as the Animator's
    // does, 21 frames would give 0.7.
    EXPECT_NEAR(o->local_scale().x, 0.2, 0.02);
    world.step_frames(30);
    EXPECT_FALSE(anim->is_playing());
    // Another 30 frames run past the end, and the scale must rest on the last key exactly, not on
    // the last value before it.
    EXPECT_EQ(o->local_scale().x, 1);
}

TEST_F(ComponentsTest, AudioIsPlayingEndsAfterTheClipLengthAndEveryPlayIsReported) {
    std::vector<std::string> played;
    world.on_audio_play = [&](AudioSource& s, const AudioClip& c) {
        played.push_back(s.object().name() + ":" + c.name);
    };
    auto clip = std::make_shared<AudioClip>(AudioClip{.name = "chew", .length = 0.5f});
    auto* src = world.create_object("mouth")->add_component<AudioSource>();
    src->clip = clip;

    src->play();
    EXPECT_TRUE(src->is_playing());
    // The clip's 0.5 s are 30 frames. The checks at 29 and 31 leave one frame on each side, so
    // rounding at the exact end does not matter.
    world.step_frames(29);
    EXPECT_TRUE(src->is_playing());
    world.step_frames(2);
    EXPECT_FALSE(src->is_playing());

    world.time().time_scale = 2;  // sound keeps the player's clock
    src->play();
    // 20 frames are 0.33 s of real time but 0.67 s at double scale, so a source that followed the
    // game clock would already have ended.
    world.step_frames(20);
    EXPECT_TRUE(src->is_playing());
    world.time().time_scale = 1;

    src->loop = true;
    src->play();
    // Two seconds, four times the clip's length, which only a looping source outlasts.
    world.step_frames(120);
    EXPECT_TRUE(src->is_playing());
    src->stop();
    EXPECT_FALSE(src->is_playing());

    src->play_one_shot(std::make_shared<AudioClip>(AudioClip{.name = "coin", .length = 0.1f}));
    EXPECT_TRUE(src->is_playing());
    src->object().set_active(false);  // an inactive source plays nothing
    src->play();
    EXPECT_FALSE(src->is_playing());
    // Three plays of "chew" and the one shot are reported. The play on the inactive object must
    // not be, so a fifth entry would be an error.
    EXPECT_EQ(played, (std::vector<std::string>{"mouth:chew", "mouth:chew", "mouth:chew", "mouth:coin"}));
}

TEST_F(ComponentsTest, LookAtTurnsTowardTheWeightedSourcesAlsoUnderATurnedParent) {
    Object* body = world.create_object("body");
    // The parent is turned so that the head's local and world rotations differ. The checks use the
    // world forward, which would be 90 degrees off if the parent's turn were ignored.
    body->set_euler_angles({0, 90, 0});
    Object* head = world.create_object("head", body);
    auto* look = head->add_component<LookAtConstraint>();
    Object* a = world.create_object("a");
    a->set_position({10, 0, 0});
    Object* b = world.create_object("b");
    b->set_position({0, 0, 10});

    auto near = [](Vec3 p, Vec3 q) { return distance(p, q) < 1e-3f; };
    look->set_source(0, {a->ref(), 1});
    world.step_frames(1);
    EXPECT_TRUE(near(head->forward(), {1, 0, 0}));
    look->add_source({b->ref(), 1});
    world.step_frames(1);
    EXPECT_TRUE(near(head->forward(), Vec3{1, 0, 1}.normalized()));
    // Both sources are 10 units from the head, which sits at the origin, so weights of 1 and 3
    // give the direction (1, 0, 3).
    look->set_source(1, {b->ref(), 3});
    world.step_frames(1);
    EXPECT_TRUE(near(head->forward(), Vec3{1, 0, 3}.normalized()));

    look->constraint_active = false;
    // The source moves while the constraint is off, so a head that still followed it would be
    // caught here. Once it is on again with b removed, the head faces the new place.
    a->set_position({-10, 0, 0});
    world.step_frames(1);
    EXPECT_TRUE(near(head->forward(), Vec3{1, 0, 3}.normalized()));
    look->constraint_active = true;
    look->remove_source(1);
    world.step_frames(1);
    EXPECT_TRUE(near(head->forward(), {-1, 0, 0}));

    // A source that is inactive or gone adds nothing: the head turns to what is left.
    look->add_source({b->ref(), 0.1f});
    a->set_active(false);
    world.step_frames(1);
    EXPECT_TRUE(near(head->forward(), {0, 0, 1}));
    // Activated again first, so that destruction alone, and not the inactive state, is what
    // removes it this time.
    a->set_active(true);
    world.destroy(a);
    world.step_frames(2);
    EXPECT_TRUE(near(head->forward(), {0, 0, 1}));
}

// Walks the registry itself, so a type added later is checked too: its content name finds it, and
// a component made from it by name is of that very type (the loader builds every component so).
// Which names the shipped content uses is the content validation's check.
TEST_F(ComponentsTest, EveryRegisteredTypeIsFoundByItsContentNameAndCreatesItself) {
    std::vector<const TypeInfo*> types = registry().all();
    ASSERT_NE(registry().find("SkinnedMeshRenderer"), nullptr) << "the engine's types are not registered";
    for (const TypeInfo* t : types) {
        SCOPED_TRACE(t->name);
        EXPECT_EQ(registry().find(t->name), t);
        // A type without a create function cannot be made by name, so only its lookup is checked.
        if (!t->create) continue;
        Component* c = world.create_object(t->name)->add_component(*t);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->type(), t);
        // Looks up the type by the object's real C++ class. This catches a create function that
        // builds a different class from the one registered under the name.
        EXPECT_EQ(registry().find(std::type_index(typeid(*c))), t) << "made another type";
    }
}

TEST_F(ComponentsTest, BlendShapeWeightsAreUnclampedAndGrowOnDemand) {
    auto* skin = world.create_object("face")->add_component<SkinnedMeshRenderer>();
    // No mesh is set, so the size can only come from the index written. Reading far beyond it
    // gives 0 instead of failing.
    skin->set_blend_shape_weight(48, -4);
    EXPECT_EQ(skin->get_blend_shape_weight(48), -4);
    EXPECT_EQ(skin->get_blend_shape_weight(500), 0);
}
