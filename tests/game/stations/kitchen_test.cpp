// The cheese kitchen's own steps on a small station built in code: colours, the cream pour, the
// sprinkling, the oil, the fryer and the cutting view's timing, and the sprinkle on the cheese.
#include <gtest/gtest.h>

#include "cooking_fixture.hpp"
#include "engine/tween_animation.hpp"
#include "game/stations/cheese_color_selection.hpp"
#include "game/stations/clamp_drag_controller.hpp"
#include "game/stations/kitchen_controller.hpp"
#include "game/stations/kitchen_prompt.hpp"
#include "game/stations/sprinkle_trigger_detection.hpp"

namespace morsel::game::testing {
namespace {

// Builds a small cheese station with three slices out of bare objects and drives it with simulated
// presses and whole frames, so that controller, tweens, physics and input act together. The
// constructor wires references into k while root is inactive, then switches root on and runs one
// frame. The helpers carry a test up to a given step: pan_ready goes through lay_slices, while
// jar_ready jumps straight to the sprinkling. Several tests skip further by writing the
// controller's fields, object names or collider states themselves.
class Kitchen : public CookingTest {
protected:
    Kitchen() {
        camera = world.create_object("camera");
        camera->set_tag("MainCamera");
        camera->add_component<Camera>();
        rest_camera();
        root = world.create_object("kitchen");
        // root stays inactive until the end of the constructor, so the controller does not begin
        // running while its references are still empty.
        root->set_active(false);
        k = root->add_component<KitchenController>();
        choice = world.create_object("colourchoice", root)->add_component<CheeseColorSelection>();

        Object* laid = world.create_object("sliceparent", root);
        k->sliceparent = laid->ref();
        // Index i stands for one slice in all four lists: the whole slice, its left and right
        // halves and its slot. The slots lie at x = 0, 0.3 and 0.6, and the third one filled ends
        // the slicing.
        for (int i = 0; i < 3; ++i) {
            auto named = [&](const std::string& n, Object* parent) {
                Object* o = world.create_object(n + std::to_string(i), parent);
                o->add_component<MeshRenderer>();
                return o->ref();
            };
            k->slices.push_back(named("slice", laid));
            k->slicesforcuttingleft.push_back(named("left", root));
            k->slicesforcuttingright.push_back(named("right", root));
            Object* slot = world.create_object("slot" + std::to_string(i), root);
            slot->set_position({0.3f * static_cast<float>(i), 0, 0});
            k->slicespositions.push_back(slot->ref());
        }
        k->slicesounds.push_back(sound("slicesound"));
        k->cheesedefaultmaterial = material("plain");
        k->colorselectionpannel = world.create_object("colorselectionpannel", root)->ref();

        pan = box("creampanmoveable", {-1, 0, 0});
        // Pan, jar, bottle and fryer switch start with their colliders off, so a tap reaches one
        // of them only after the station or a test has turned its collider on. This also lets the
        // bottle and the fryer switch share the origin without blocking each other's taps.
        pan->get_component<Collider>()->set_enabled(false);
        auto* pulse = pan->add_component<TweenAnimation>();
        pulse->property = "scale";
        pulse->end_vec = {1.2f, 1.2f, 1.2f};
        pulse->loops = -1;
        pulse->loop_type = "yoyo";
        pulse->autoplay = false;
        cream = world.create_object("cream", pan);
        cream->add_component<SkinnedMeshRenderer>();
        // The animator drives the blend weight that progress() reads back, so half a second of
        // pouring gives about 25. The parse result is checked with EXPECT because an ASSERT
        // returns from its function, which does not compile in a constructor.
        auto* pour = cream->add_component<Animator>();
        // 100 over 2 s, so 50 a second.
        EXPECT_EQ(parse_anim_states(nlohmann::json::parse(R"([{"name": "creamblend", "tracks":
            [{"target": "", "property": "blend:0", "keyframes": [[0, 0], [2, 100]]}]}])"),
                                    pour->states),
                  "");
        k->creampanmoveable = pan->ref();
        k->creampanposition = marker("creampanposition", {-1, 0, 0});
        k->camzoom = marker("camzoom", {0, 0, 0});
        // At 50 a second this limit is reached after 0.8 s of pouring. That leaves room for a
        // release below it and another above it, before the pan loses its name at 70.
        k->creamfalllimit = 40;
        k->creampoursound = sound("creampour");

        jar = box("sprinklejar", {1, 0, 0});
        jar->get_component<Collider>()->set_enabled(false);
        // The particle system has to be the jar's first child, because the tests fetch it as
        // child(0).
        world.create_object("sprinkles", jar)->add_component<ParticleSystem>();
        world.create_object("lid", jar);
        drag = jar->add_component<ClampDragController>();
        drag->kitchencontroller = Ref<KitchenController>(k);
        k->sprinklejar = jar->ref();
        k->zoomforjar = marker("zoomforjar", {0, 1, -10});
        k->sprinklejartransform = marker("sprinklejartransform", {1, 0, 0});
        k->sprinklesound = sound("sprinkle");
        coating = world.create_object("cheezopacity", root);
        // The coating's animation must not run from the start: it belongs to the sprinkling, and a
        // release turns it off again.
        coating->add_component<Animator>()->set_enabled(false);
        k->cheezopacity = coating->ref();
        k->creamblend = world.create_object("creamblend", root)->ref();
        Object* brown = world.create_object("cheezdarkbrownopacityobj", root);
        brown->set_active(false);
        brown->add_component<Animator>()->set_enabled(false);
        k->cheezdarkbrownopacityobj = brown->ref();

        bottle = box("oilbottle", {0, 0, 0});
        bottle->get_component<Collider>()->set_enabled(false);
        // Two entries are needed so that the end of the oil pour can be seen to replace the first
        // and keep the second.
        bottle->add_component<SkinnedMeshRenderer>()->materials = {material("glass"), material("label")};
        world.create_object("neck", bottle);
        world.create_object("cap", bottle);
        k->oilbottle = bottle->ref();
        Object* oil = world.create_object("oillayer", root);
        oil->add_component<Animator>()->set_enabled(false);
        k->oillayer = oil->ref();
        k->cutoffmat = material("cutoff");
        k->oillayermaterial = material("oil");
        k->pouroilindicator = inactive("pouroilindicator");
        k->strainer = world.create_object("strainer", root)->ref();
        fryer = box("fryeronoffbutton", {0, 0, 0});
        fryer->get_component<Collider>()->set_enabled(false);
        k->fryerbutton = fryer->ref();
        k->fryersound = sound("fryer");
        k->cutablecheez = inactive("cutablecheez");
        using Marker = Ref<Object> KitchenController::*;
        // Looping over pointers to members lets one assignment fill nine pose references. The
        // tests here check none of these poses, so they can share one place, the same as the
        // resting camera's.
        for (Marker f : {&KitchenController::camtransformforstainer, &KitchenController::camtransformforbottle,
                         &KitchenController::oilbottletransform, &KitchenController::camtransformforoilbottlepour,
                         &KitchenController::creamblendtransform, &KitchenController::creamblendtransformbeforestainer,
                         &KitchenController::camtransformforonoffbutton, &KitchenController::camtransformforfrycheese,
                         &KitchenController::camtransformforforstainersetinfryer})
            k->*f = marker("pose", {0, 1, -10});

        Object* q = world.create_object("voiceovers", root);
        // A line that has been spoken moves from this parent to voiceovertempparent, so the tests
        // count finished lines by the number of children there.
        for (const char* n : {"line0", "line1", "line2", "line3"})
            world.create_object(n, q)->add_component<AudioSource>()->clip = clip(n);
        k->voiceoverparent = q->ref();
        k->voiceovertempparent = world.create_object("spoken", root)->ref();
        root->set_active(true);
        frame();
    }

    // The cube is 0.4 wide, so a tap aimed at the fryer switch at x = 0 misses the pan at x = -1.
    Object* box(const std::string& name, Vec3 at) {
        Object* o = world.create_object(name, root);
        o->set_position(at);
        o->add_component<BoxCollider>()->size = {0.4f, 0.4f, 0.4f};
        return o;
    }
    Ref<Object> marker(const std::string& name, Vec3 at) {
        Object* o = world.create_object(name, root);
        o->set_position(at);
        return o->ref();
    }
    MaterialRef material(const std::string& name) {
        auto m = std::make_shared<Material>();
        m->name = name;
        return m;
    }
    // The station's steps swing the camera about; taps in these tests aim from one place.
    void rest_camera() {
        // A camera tween still running would move the camera again in the next frame, after the
        // aim was taken, so it is stopped before the pose is reset.
        world.tweens().kill_target(camera->ref());
        camera->set_local_position({0, 1, -10});
        camera->set_local_euler_angles({0, 0, 0});
    }
    // Aims by projecting the object's position through the main camera, then runs one frame so
    // that the press is seen. The pointer stays down, so the frames that follow count as a hold
    // until release(). The object's collider may be off; some tests press in order to show that
    // nothing happens.
    void press_on(const Object& o) {
        rest_camera();
        Vec3 s = Camera::main(world)->world_to_screen_point(o.position());
        world.input().press(s.x, s.y);
        frame();
    }
    // Lets go where the pointer already is, so the release adds no drag, and runs the frame in
    // which the station sees it.
    void release() {
        world.input().release(world.input().x(), world.input().y());
        frame();
    }
    // Turns seconds into whole frames at 60 a second. Adding 0.5 rounds to the nearest count, so
    // 0.15 s gives 9 frames even when the product comes out slightly under 9.
    void run(double seconds) {
        for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5); i < n; ++i) frame();
    }
    float progress() const { return cream->get_component<SkinnedMeshRenderer>()->get_blend_shape_weight(0); }

    // Lays every slice and lets the wave and the camera run, so the next tap calls the pan in.
    void lay_slices() {
        // The controller itself clears isdown once the last slot is filled. The bound of 40 frames
        // keeps the loop from running for ever if that does not happen, and the assertion below
        // then reports it.
        choice->isdown = true;
        for (int i = 0; i < 40 && choice->isdown; ++i) frame();
        run(3.5);
        ASSERT_TRUE(k->isslicecomplete);
    }
    // The pan called in by a tap on itself, ready to be pressed.
    void pan_ready() {
        // The pan can carry its new name while its collider is still off, a state the prompt test
        // sets up, so a fixed 1.1 s is run instead of waiting for the name to change.
        lay_slices();
        tap_on_resting(*pan);
        run(1.1);
        ASSERT_EQ(pan->name(), "creampan");
    }
    // Two frames pass, one for the press and one for the release. The camera is put back first, so
    // the tap lands whatever view the previous step left behind.
    void tap_on_resting(const Object& o) {
        press_on(o);
        release();
    }
    // The jar picked up and over the cheese, ready to be turned over.
    void jar_ready() {
        // Skips the slicing and the pour by putting the jar into the state they lead to: not yet
        // picked up, but open to a tap. The tap then picks it up, and 1.6 s cover its move.
        k->issprinklejarselected = false;
        jar->get_component<Collider>()->set_enabled(true);
        tap_on_resting(*jar);
        run(1.6);
        ASSERT_TRUE(k->issprinklejarmove);
    }

    KitchenController* k = nullptr;
    CheeseColorSelection* choice = nullptr;
    ClampDragController* drag = nullptr;
    Object *pan = nullptr, *cream = nullptr, *jar = nullptr, *coating = nullptr, *bottle = nullptr, *fryer = nullptr;
};

// A whole slice takes its colour when it starts to fall, its halves when it lands. Slice 0 starts
// plain on frame 4 and lands after red was chosen, so only its halves are red. Slice 1 starts and
// lands under red. Blue comes after that and reaches index 2 alone.
TEST_F(Kitchen, AColourChosenMidSlicingColoursOnlyLaterSlicesAndTheHalvesTakeTheColourCurrentWhenTheFallEnds) {
    auto red = material("red"), blue = material("blue");
    auto mat = [](const Ref<Object>& o) { return o->get_component<MeshRenderer>()->material(); };
    choice->isdown = true;
    for (int i = 0; i < 4; ++i) frame();  // the first slice falls on the 4th held frame
    ASSERT_EQ(k->counter, 1);
    k->selectSliceColor(red);  // while slice 0 is still falling
    for (int i = 0; i < 3; ++i) frame();
    ASSERT_EQ(k->counter, 2);
    choice->isdown = false;
    // Both falls must be over before blue is chosen, or the halves of slice 1 would ask for their
    // colour late and come out blue.
    run(0.2);
    EXPECT_EQ(mat(k->slices[0]), k->cheesedefaultmaterial);
    EXPECT_EQ(mat(k->slicesforcuttingleft[0]), red) << "the halves ask again when the fall completes";
    EXPECT_EQ(mat(k->slicesforcuttingright[0]), red);
    EXPECT_EQ(mat(k->slices[1]), red);
    k->selectSliceColor(blue);
    choice->isdown = true;
    run(0.3);
    EXPECT_EQ(mat(k->slices[1]), red);
    EXPECT_EQ(mat(k->slicesforcuttingleft[1]), red);
    EXPECT_EQ(mat(k->slices[2]), blue);
    EXPECT_EQ(mat(k->slicesforcuttingleft[2]), blue);
    EXPECT_FALSE(choice->isdown) << "the last slot filled ends the hold";
    EXPECT_FALSE(k->colorselectionpannel->active_self());
}

TEST_F(Kitchen, TheCallInWaitsForATapThatHitsAColliderAndTakesAnyCollider) {
    lay_slices();
    world.input().press(5, 5);  // the corner: nothing there
    frame();
    release();
    EXPECT_TRUE(k->isslicecomplete) << "a tap on nothing disables nothing and keeps waiting";
    // The switch stands a unit away from the pan, so the ray hits the switch alone. The collider
    // that goes off and later comes back is therefore shown to be the one that was hit, whichever
    // object owns it.
    fryer->get_component<Collider>()->set_enabled(true);
    tap_on_resting(*fryer);  // a collider that is not the pan's
    EXPECT_FALSE(k->isslicecomplete);
    EXPECT_FALSE(fryer->get_component<Collider>()->enabled());
    run(1.1);
    EXPECT_EQ(pan->name(), "creampan");
    EXPECT_TRUE(fryer->get_component<Collider>()->enabled()) << "the tapped collider comes back with the pan";
}

TEST_F(Kitchen, AReleaseBelowTheLimitFreezesTheCreamAPressResumesItAndFromTheLimitThePourRunsOn) {
    pan_ready();
    press_on(*pan);
    run(0.5);
    release();
    float frozen = progress();
    ASSERT_GT(frozen, 0);
    ASSERT_LT(frozen, k->creamfalllimit);
    // A pour still running would add 50 in this second, so equal values mean that it really stands
    // still.
    run(1);
    EXPECT_EQ(progress(), frozen);
    press_on(*pan);
    run(0.5);
    EXPECT_GT(progress(), frozen) << "a second press resumes the pour";
    run(0.2);
    release();
    ASSERT_GE(progress(), k->creamfalllimit);
    float at_release = progress();
    run(0.3);
    EXPECT_GT(progress(), at_release) << "at or above the limit a release leaves the pour running";
}

// After 1.45 s the cream is at about 72, past both 40 and 70, so the pour goes on without a
// finger. The later 0.6 s add about 30 and carry it past 100.
TEST_F(Kitchen, FromSeventyThePanIsNamelessAndTakesNoPressesAndAtExactlyOneHundredItLeavesTheCreamBehind) {
    pan_ready();
    press_on(*pan);
    run(1.45);  // past 70
    release();
    EXPECT_EQ(pan->name(), "");
    int sounds = plays("creampour");
    press_on(*pan);
    release();
    EXPECT_EQ(plays("creampour"), sounds) << "a press on the nameless pan does not start the pour again";
    run(0.6);  // the pour reaches 100
    EXPECT_EQ(cream->parent(), nullptr) << "the cream stays behind as a root object";
    EXPECT_FALSE(k->sliceparent->active_self());
    EXPECT_FALSE(pan->get_component<Collider>()->enabled());
    EXPECT_EQ(k->voiceovertempparent->child_count(), 2u) << "one line at the slicing end, one at the pour's";
    // Two stretches of 0.6 s split what follows the pour: the pan disappears within the first, and
    // the jar opens to taps within the second.
    run(0.6);
    EXPECT_EQ(k->voiceovertempparent->child_count(), 2u) << "the pour completes once";
    EXPECT_FALSE(pan->active_self());
    EXPECT_FALSE(jar->get_component<Collider>()->enabled()) << "the jar waits for the camera";
    run(0.6);
    EXPECT_TRUE(jar->get_component<Collider>()->enabled());
}

TEST_F(Kitchen, SprinklingCountsOnlyPhysicsStepsWithTheJarDownOverSeveralPressesUpTo431) {
    jar_ready();
    press_on(*jar);
    // The turn takes about half a second. Of the 1.5 s held, about 1 s is left for sprinkling,
    // which at some 50 physics steps a second gives the 50 expected below. The tolerance of 2
    // covers how steps fall against frames.
    run(0.45);
    EXPECT_EQ(k->sprinklecounter, 0) << "nothing falls while the jar turns over";
    run(1.05);
    release();
    int first = k->sprinklecounter;
    EXPECT_NEAR(first, 50, 2);
    run(2);
    EXPECT_EQ(k->sprinklecounter, first) << "a pause keeps the count";
    EXPECT_FALSE(k->issprinkledown);
    // A hold of 3.5 s leaves about 3 s of sprinkling, or 150 steps. The count goes from 50 to
    // about 200 and 350, so the third hold reaches 431 part of the way through and must stop there
    // although the finger stays down.
    for (int i = 0; i < 3; ++i) {
        press_on(*jar);
        run(3.5);
        release();
    }
    EXPECT_EQ(k->sprinklecounter, 431);
    EXPECT_EQ(coating->parent(), k->creamblend.get()) << "the coating travels with the cheese";
    EXPECT_FALSE(drag->enabled());
    run(1.1);
    EXPECT_FALSE(jar->active_self());
    EXPECT_EQ(prefs().get_string("bakedfoodname"), "cheese") << "FryCheez came 1 s after the end";
}

// From 428 only three steps are left to 431. Two turns of the jar overlap here, and if each
// brought about its own ending, two lines would be spent instead of one.
TEST_F(Kitchen, ASecondPressJustBeforeTheEndOfSprinklingEndsItOnce) {
    jar_ready();
    k->sprinklecounter = 428;  // a few steps from the end
    size_t lines = k->voiceovertempparent->child_count();
    press_on(*jar);  // the first turn-over
    run(0.1);
    release();
    press_on(*jar);  // the second, while the first is still turning
    run(2.5);
    EXPECT_EQ(k->voiceovertempparent->child_count(), lines + 1) << "the sprinkle end plays its line once";
    EXPECT_FALSE(k->issprinkledown);
    EXPECT_FALSE(jar->active_self());
    release();
}

// A finger is down again at the moment the turn would finish, so asking only whether the pointer
// is pressed would start the sprinkling. What counts is a press that began on the jar and is still
// held.
TEST_F(Kitchen, AFingerLiftedDuringTheTurnAndPutDownElsewhereDoesNotHoldTheJar) {
    jar_ready();
    press_on(*jar);
    run(0.1);
    release();
    world.input().press(5, 5);  // nowhere near the jar
    frame();
    run(1);
    EXPECT_FALSE(k->issprinkledown);
    EXPECT_EQ(k->sprinklecounter, 0);
    EXPECT_FALSE(jar->child(0)->get_component<ParticleSystem>()->is_playing());
    release();
}

// The tap lasts about a fifth of the turn. The second that follows is longer than a whole turn, so
// a start still pending from the press would show up in the checks.
TEST_F(Kitchen, ATapShorterThanTheTurnLeavesTheJarUprightAndNotSprinkling) {
    jar_ready();
    press_on(*jar);
    run(0.1);
    release();
    run(1);
    EXPECT_FALSE(k->issprinkledown);
    EXPECT_EQ(k->sprinklecounter, 0);
    EXPECT_FALSE(jar->child(0)->get_component<ParticleSystem>()->is_playing());
    EXPECT_NEAR(jar->local_euler_angles().x, 0, 1e-3f);
}

TEST_F(Kitchen, EveryReleaseStopsTheSoundsTheCoatingAndTheSprinklesAndTurnsAPickedUpJarUpright) {
    struct Case {
        const char* state;
        bool jar_picked_up;
    } cases[] = {{"before anything", false}, {"with the jar picked up", true}};
    // Both cases run on the same station without rebuilding it, so each pass has to set every
    // piece of state again before its release.
    for (auto& c : cases) {
        SCOPED_TRACE(c.state);
        k->issprinklejarselected = c.jar_picked_up;
        jar->set_local_euler_angles({180, 0, 0});
        choice->isdown = true;
        k->issprinkledown = true;
        coating->get_component<Animator>()->set_enabled(true);
        jar->child(0)->get_component<ParticleSystem>()->play();
        k->sprinklesound->play();
        k->creampoursound->play();
        // This press hits nothing, so what stops afterwards is stopped by the release alone and
        // not by letting go of the jar or the pan.
        world.input().press(5, 5);
        frame();
        release();
        EXPECT_FALSE(choice->isdown);
        EXPECT_FALSE(k->issprinkledown);
        EXPECT_FALSE(coating->get_component<Animator>()->enabled());
        EXPECT_FALSE(jar->child(0)->get_component<ParticleSystem>()->is_playing());
        EXPECT_FALSE(k->sprinklesound->is_playing());
        EXPECT_FALSE(k->creampoursound->is_playing());
        run(0.6);
        // Rotations are compared instead of angles because one rotation has several Euler forms:
        // {180, 0, 0} is the same as {0, 180, 180}. A jar that was not picked up must keep its 180
        // degrees.
        Quat expected = Quat::euler({c.jar_picked_up ? 0.f : 180.f, 0, 0});
        EXPECT_LT(angle_between(jar->local_rotation(), expected), 0.05f);
    }
}

// Each physics step adds 0.5, so 54 is reached after 108 steps and 100 after 200. Halves are exact
// in a float, which is why the values can be compared for equality.
TEST_F(Kitchen, TheOilPourReachesItsMarksAt54And100InWholeStepsAndEndsAt100Point5) {
    k->bottlelidsound = sound("bottlelid");
    auto pour = std::make_shared<AudioClip>(AudioClip{.name = "oilpour", .length = 4});
    k->oilpourclip = pour;
    // The bottle's name decides what a tap on it does. Giving it the pouring name here skips the
    // steps that would otherwise lead up to it.
    bottle->set_name("oilanim");
    bottle->get_component<Collider>()->set_enabled(true);
    auto* stream = world.create_object("oilstream", bottle)->add_component<ParticleSystem>();
    tap_on_resting(*bottle);
    ASSERT_TRUE(k->shdoilpour);
    EXPECT_TRUE(k->bottlelidsound->is_playing()) << "the pour is heard from the tap that starts it";
    EXPECT_TRUE(stream->is_playing()) << "the pour is seen from the tap that starts it";
    auto* oil = k->oillayer->get_component<Animator>();
    auto* skin = bottle->get_component<SkinnedMeshRenderer>();
    // The two frames of the tap may already have run physics steps; a value of 1, for instance,
    // means two of them. From here on the ticks are called directly and no frame runs, so none
    // goes uncounted.
    int steps = static_cast<int>(k->oilliquidvalue * 2);  // those the tap's frames ran
    while (k->oilliquidvalue < 53.5f) k->on_physics_tick(), ++steps;
    // 53.5 is the value after 107 steps, the last one before the mark, so the animation must still
    // be off.
    EXPECT_FALSE(oil->enabled());
    while (k->oilliquidvalue < 54) k->on_physics_tick(), ++steps;
    EXPECT_EQ(steps, 108);
    EXPECT_TRUE(oil->enabled());
    while (k->oilliquidvalue < 100) k->on_physics_tick(), ++steps;
    EXPECT_EQ(steps, 200);
    EXPECT_FALSE(stream->is_playing()) << "the stream ends with the pour";
    EXPECT_EQ(skin->materials[0], k->cutoffmat);
    EXPECT_EQ(skin->materials[1]->name, "label") << "only the first entry is swapped";
    // Of these five ticks only the first changes the value, from 100 to 100.5; the other four must
    // leave it there.
    for (int i = 0; i < 5; ++i) k->on_physics_tick();
    EXPECT_EQ(k->oilliquidvalue, 100.5f);
    EXPECT_EQ(skin->get_blend_shape_weight(0), 100.5f);
}

TEST_F(Kitchen, TheCuttingViewComesTenSecondsAfterTheFryerTapNotBefore) {
    fryer->get_component<Collider>()->set_enabled(true);
    tap_on_resting(*fryer);
    EXPECT_FALSE(fryer->get_component<Collider>()->enabled());
    // Press and release took two frames, so this stops at about 596 of the 600 frames that make
    // ten seconds. The nine frames run below pass the mark at about 605.
    run(9.9);
    EXPECT_FALSE(k->cutablecheez->active_self());
    EXPECT_TRUE(k->creamblend->active_self()) << "still frying";
    run(0.15);
    EXPECT_TRUE(k->cutablecheez->active_self());
    EXPECT_FALSE(k->creamblend->active_self());
    EXPECT_FALSE(k->fryersound->is_playing());
}

// Sets the station's states by hand and runs no frame in between, so the controller cannot react
// and the answers come from fields, names and colliders alone. Older state is left standing, such
// as the counter at 3 and shdoilpour at true, so a later step must win over an earlier one. An
// answer of -1 means there is nothing to ask for.
TEST_F(Kitchen, ThePromptNamesTheTapOrHoldTheStationWaitsForAndWhatItDoesOnItsOwn) {
    using P = KitchenPrompt;
    auto collider = [](Object* o, bool on) { o->get_component<Collider>()->set_enabled(on); };
    Object* panel = k->colorselectionpannel.get();
    ASSERT_TRUE(panel);
    panel->set_active(false);
    EXPECT_EQ(P::waiting_for(*k), -1) << "no colour to pick before its panel is up";
    panel->set_active(true);
    EXPECT_EQ(P::waiting_for(*k), P::Colour);
    k->counter = 1;
    EXPECT_EQ(P::waiting_for(*k), P::Slices) << "holding without a colour lays plain slices";
    // Three equals the number of slots, so no slice is left to lay.
    k->counter = 3;
    EXPECT_EQ(P::waiting_for(*k), P::Settling) << "the wave and the camera run";
    k->isslicecomplete = true;
    EXPECT_EQ(P::waiting_for(*k), P::CallPan);
    k->isslicecomplete = false;
    pan->set_name("creampan");
    EXPECT_EQ(P::waiting_for(*k), -1) << "the pan is still turning into its pose";
    collider(pan, true);
    EXPECT_EQ(P::waiting_for(*k), P::Pour);
    // The pan's collider is still on, so this also checks that a hidden object no longer asks for
    // a press. The jar is hidden in the same way further down.
    pan->set_active(false);
    collider(jar, true);
    EXPECT_EQ(P::waiting_for(*k), P::OpenJar);
    k->issprinklejarselected = true;
    EXPECT_EQ(P::waiting_for(*k), P::Sprinkle);
    jar->set_active(false);
    collider(bottle, true);
    EXPECT_EQ(P::waiting_for(*k), P::Bottle);
    bottle->set_name("oilanim");
    EXPECT_EQ(P::waiting_for(*k), P::PourOil);
    collider(bottle, false);
    k->shdoilpour = true;
    EXPECT_EQ(P::waiting_for(*k), P::OilPouring);
    k->oilliquidvalue = 100;
    EXPECT_EQ(P::waiting_for(*k), -1) << "poured, the fryer's switch is still on its way";
    collider(fryer, true);
    EXPECT_EQ(P::waiting_for(*k), P::Fryer);
    collider(fryer, false);
    // Without the bubbles this is the same state that gave -1 above, with the oil poured and the
    // switch's collider off. Their presence is what tells frying from waiting.
    k->bubbleparticles = world.create_object("bubbles", root)->ref();
    EXPECT_EQ(P::waiting_for(*k), P::Frying);
    knife = box("knife", {0, 0, 0});
    k->knife = knife->ref();
    EXPECT_EQ(P::waiting_for(*k), P::Knife);
    collider(knife, false);
    k->knifedownbutton = world.create_object("knifedownbutton", root)->ref();
    EXPECT_EQ(P::waiting_for(*k), P::Cut);
}

// Both pairs are created in one place, and the second is moved away before any frame runs, so each
// sprinkle meets its own target only. The second target's name merely begins with the cheese's
// name, which shows that the whole name has to match.
TEST_F(Kitchen, ASprinkleGoesOnlyWhenItMeetsTheCheese) {
    auto sprinkle = [&](const char* under, const char* name) {
        Object* target = box(under, {5, 5, 5});
        Object* s = box(name, {5, 5, 5});
        auto* body = s->add_component<Rigidbody>();
        body->is_kinematic = false;
        // Without gravity the body stays inside its target instead of falling out of it while the
        // frames run.
        body->use_gravity = false;
        s->add_component<SprinkleTriggerDetection>();
        (void)target;
        // A Ref is handed back because it tests false once its object is destroyed, which is how
        // the checks below tell the two outcomes apart.
        return s->ref();
    };
    Ref<Object> onto_cheese = sprinkle("paintableblend", "sprinkle0");
    Ref<Object> onto_other = sprinkle("paintableblendx", "sprinkle1");
    onto_other->set_position({9, 9, 9});
    world.find("paintableblendx")->set_position({9, 9, 9});
    run(0.1);
    EXPECT_FALSE(onto_cheese);
    EXPECT_TRUE(onto_other);
}

}  // namespace
}  // namespace morsel::game::testing
