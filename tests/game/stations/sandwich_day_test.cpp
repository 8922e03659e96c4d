// The sandwich scene's two stations on small objects built in code: the vegetable cutting
// (chops, flings, knife steps, the hand-over) and the sandwich's own steps around the shared ones.
#include <gtest/gtest.h>

#include "cooking_fixture.hpp"
#include "engine/content/content_source.hpp"
#include "game/stations/sandwich_controller.hpp"
#include "game/stations/vegetable_cutting_scene_handler.hpp"

namespace morsel::game::testing {
namespace {

// Builds a whole cutting station in code, so that a test picks the vegetables and slice counts and
// then drives the handler through its button calls and frames.
class Vegetables : public CookingTest {
protected:
    // Vegetables by name with their slice counts, in cutting order.
    void open(std::vector<std::pair<std::string, int>> vegetables) {
        camera = world.create_object("camera");
        camera->set_tag("MainCamera");
        camera->add_component<Camera>();
        root = world.create_object("cutting");
        // The station stays inactive while its parts are made, and is switched on at the end of
        // open(), so the handler runs its first frame with the references filled in.
        root->set_active(false);
        veg = root->add_component<VegetableCuttingSceneHandler>();
        for (auto& [name, slices] : vegetables) {
            Object* v = world.create_object(name, root);
            v->set_active(false);
            v->set_local_scale({1, 1, 1});
            for (int i = 0; i < slices; ++i) {
                Object* s = world.create_object(name + "slice" + std::to_string(i), v);
                // Slices stand 0.1 apart, the first at x 0, and are kinematic so that they stay
                // put until a chop releases them.
                s->set_local_position({0.1f * static_cast<float>(i), 1, 0});
                s->add_component<Rigidbody>()->is_kinematic = true;
            }
            veg->mainObjects.push_back(v->ref());
        }
        veg->tempparent = world.create_object("tempparent", root)->ref();
        knife_model = world.create_object("Knife", root);
        // The knife steps are measured from this x of -0.45.
        knife_model->set_local_position({-0.45f, 1.3f, 0});
        veg->Knife = knife_model->ref();
        // Two fields differ only in the case of one letter: Knife is the model that moves, knife
        // is the chop sound.
        veg->knife = sound("chop");
        veg->whoosh = sound("whoosh");
        veg->particleFx = Ref<ParticleSystem>(world.create_object("chopfx", root)->add_component<ParticleSystem>());
        veg->mainButton = world.create_object("mainButton", root)->ref();
        veg->cuttingactivity = world.create_object("cuttingactivity", root)->ref();
        veg->pointdownbutton = inactive("pointupdownbutton");
        veg->tapandhold = inactive("tapandhold");
        Object* q = world.create_object("voiceovers", root);
        // One line for each hand-over of a three-vegetable run: line0 is heard after the first
        // vegetable, line2 after the third.
        for (const char* n : {"line0", "line1", "line2"})
            world.create_object(n, q)->add_component<AudioSource>()->clip = clip(n);
        veg->sandwichvoiceoverparent = q->ref();
        veg->sandwichvoiceoverparenttemp = world.create_object("spoken", root)->ref();
        veg->lipsanimobj = inactive("lipsanim");
        veg->normalchanimobj = world.create_object("normalanim", root)->ref();
        root->set_active(true);
        frame();
    }
    // Holds the cut button until the current vegetable is used up (or `frames` pass).
    void hold_until_used_up(int frames = 400) {
        // A counter of 100 marks a used-up vegetable, so the loop stops on that value and not on
        // the slice count. The button is not released here; a test that needs the finger lifted
        // calls OnReleased itself.
        veg->OnButtonPressed();
        for (int i = 0; i < frames && veg->counter != 100; ++i) frame();
    }
    VegetableCuttingSceneHandler* veg = nullptr;
    Object* knife_model = nullptr;
};

TEST_F(Vegetables, EveryCreationStartsFromTheFirstVegetable) {
    // A value left by an earlier visit, which would otherwise start the cutting at the third
    // vegetable.
    prefs().set_int("Sabzi", 2);
    open({{"Cucumber", 2}, {"tomato", 2}, {"onion", 2}});
    EXPECT_EQ(prefs().get_int("Sabzi"), 0);
    EXPECT_EQ(veg->activeObject.get(), veg->mainObjects[0].get());
    EXPECT_EQ(veg->limit, 2);
    // The station runs the game at double speed, so in these tests run(0.3) passes 0.6 s of game
    // time and a frame of 1/60 s passes 1/30 s.
    EXPECT_EQ(world.time().time_scale, 2);
}

TEST_F(Vegetables, HoldingChopsEveryFifthFrameAndFlingsTheSliceThenLetsItRest) {
    open({{"Cucumber", 4}, {"tomato", 2}, {"onion", 2}});
    // Taken before the chop, because the Cut moves the slice to tempparent and child(0) is then
    // the next slice.
    Object* first = veg->mainObjects[0]->child(0);
    veg->OnButtonPressed();
    world.step_frames(4);
    EXPECT_EQ(veg->counter, 0);
    EXPECT_EQ(plays("chop"), 0);
    frame();
    EXPECT_EQ(veg->counter, 1);
    EXPECT_EQ(plays("chop"), 1);
    EXPECT_EQ(count_haptics("light"), 1u);
    veg->OnReleased();
    world.step_frames(3);  // the Cut, 0.1 s of game time later
    EXPECT_EQ(first->parent(), veg->tempparent.get());
    EXPECT_FALSE(first->get_component<Rigidbody>()->is_kinematic);
    // Four slices less the one that was moved out.
    EXPECT_EQ(veg->mainObjects[0]->child_count(), 3u);
    // The press resumes the count: frames 6 to 9 were not counted, so the next chop is 5 frames on.
    veg->OnButtonPressed();
    world.step_frames(4);
    EXPECT_EQ(veg->counter, 1);
    frame();
    EXPECT_EQ(veg->counter, 2);
    veg->OnReleased();
    run(0.8);  // 1.6 s of game time at double speed
    EXPECT_EQ(first->get_component<Rigidbody>(), nullptr) << "the rigid body goes 1.6 s after the chop";
    // With the rigid body gone nothing should move the slice, so its position must be exactly the
    // same half a second later.
    Vec3 rest = first->position();
    run(0.5);
    EXPECT_EQ(first->position(), rest);
    EXPECT_GT(rest.x, 0.5f) << "flung to the right";
}

TEST_F(Vegetables, TheCucumbersLastChopStepsByTheNarrowWidth) {
    open({{"Cucumber", 3}, {"tomato", 1}, {"onion", 1}});
    veg->OnButtonPressed();
    // Five held frames to a chop, so 15 frames use up the three slices.
    world.step_frames(15);  // three chops; the last starts the swing in the same frame
    EXPECT_EQ(veg->counter, 100);
    // Nobody called OnReleased: the handler ends the press itself and hides the button, so a
    // finger still down cannot go on chopping during the swing.
    EXPECT_FALSE(veg->isPressed);
    EXPECT_FALSE(veg->mainButton->active_self());
    // Eight frames are about 0.27 s of game time, past the 0.1 s delay of the Cut and short of the
    // 0.5 s swing.
    world.step_frames(8);  // its Cut and step, before the swing brings the knife back
    // Two steps of 0.041 and a last one of 0.028 take the knife from -0.45 to -0.56.
    EXPECT_NEAR(knife_model->local_position().x, -0.45f - 0.041f * 2 - 0.028f, 1e-5f);
    EXPECT_EQ(prefs().get_int("Sabzi"), 1);
}

// The knife's step depends on the vegetable's name. One the handler does not know is still chopped
// and used up, but the knife stays where it is.
TEST_F(Vegetables, AVegetableWithoutSlicesIsDoneAtOnceAndAnUnknownOneKeepsTheKnifeStill) {
    open({{"Cucumber", 0}, {"pepper", 2}, {"onion", 1}});
    frame();
    EXPECT_EQ(prefs().get_int("Sabzi"), 1) << "finished in the first frame";
    EXPECT_EQ(plays("chop"), 0);
    run(0.3);  // the swing (0.5 s game) hands over to "pepper"
    EXPECT_EQ(veg->activeObject.get(), veg->mainObjects[1].get());
    // The hand-over also speaks: the first line plays and the talking form is shown.
    EXPECT_EQ(plays("line0"), 1);
    EXPECT_TRUE(veg->lipsanimobj->active_self());
    run(0.3);
    // Read once the swing has brought the knife back, so that a late return is not taken for a
    // step.
    float x = knife_model->local_position().x;
    hold_until_used_up();
    // The same eight-frame window as in the cucumber test: a step would have shown by now, and the
    // next swing has not yet reset the knife.
    world.step_frames(8);
    EXPECT_EQ(knife_model->local_position().x, x);
}

TEST_F(Vegetables, AfterTheThirdVegetableTheSandwichControlsAreShownAndTheTimeScaleStays) {
    open({{"Cucumber", 2}, {"tomato", 2}, {"onion", 2}});
    for (int v = 0; v < 3; ++v) {
        hold_until_used_up();
        veg->OnReleased();
        // 0.6 s of game time, enough for the 0.5 s swing to finish and bring in the next vegetable
        // before the next press.
        run(0.3);
    }
    EXPECT_EQ(prefs().get_int("Sabzi"), 3);
    EXPECT_EQ(plays("line2"), 1);
    EXPECT_FALSE(veg->pointdownbutton->active_self()) << "the camera moves first";
    run(1.1);  // 2 s of game time
    EXPECT_TRUE(veg->pointdownbutton->active_self());
    EXPECT_TRUE(veg->tapandhold->active_self());
    EXPECT_FALSE(veg->cuttingactivity->active_self());
    EXPECT_EQ(plays("whoosh"), 1);
    EXPECT_NEAR(camera->local_position().z, -7.57f, 1e-5f);
    for (Object* s : veg->tempparent->children()) EXPECT_FALSE(s->active_self());
    EXPECT_EQ(world.time().time_scale, 2);
}

// The list may be shorter than three. When the next entry is missing the handler warns and goes on
// to the end of the cutting, so the player still gets the sandwich controls.
TEST_F(Vegetables, FewerVegetablesThanThreeEndTheCuttingInsteadOfSticking) {
    open({{"Cucumber", 1}});
    hold_until_used_up();
    run(2);
    EXPECT_TRUE(veg->pointdownbutton->active_self());
    EXPECT_TRUE(logged_warning("no vegetable at mainObjects[1]"));
}

// ---- the sandwich ----

class Sandwich : public CookingTest {
protected:
    // Borrows the objects of the fixture's three-slot station, so the controller runs on the same
    // slices, knife and voice-over queue as the shared mechanics tests. The references are set
    // before the closing frame().
    Sandwich() {
        build(3);
        // The probe station of the fixture stays inert; the sandwich takes over its objects.
        station->set_enabled(false);
        sandwich = root->add_component<SandwichController>();
        sandwich->slices = station->slices;
        sandwich->slicespositions = station->slicespositions;
        sandwich->sliceparent = station->sliceparent;
        sandwich->cutablecheez = station->cutablecheez;
        sandwich->knife = station->knife;
        sandwich->knifedownbutton = station->knifedownbutton;
        sandwich->knifecuttingindicator = station->knifecuttingindicator;
        sandwich->slicesounds = station->slicesounds;
        sandwich->knifedragsound = station->knifedragsound;
        sandwich->voiceoverparent = station->voiceoverparent;
        sandwich->voiceovertempparent = station->voiceovertempparent;
        sandwich->lipsyncobj = station->lipsyncobj;
        sandwich->normalobj = station->normalobj;
        sandwich->pointupdownbutton = world.create_object("pointupdownbutton", root)->ref();
        sandwich->tapandhold = world.create_object("tapandhold", root)->ref();
        for (const char* n : {"topbread", "bottombread"}) {
            Object* b = world.create_object(n, root);
            b->add_component<MeshFilter>();
            (std::string(n) == "topbread" ? sandwich->topbread : sandwich->bottombread) = b->ref();
        }
        // Hidden and untappable from the start, so that a test which finds the knife shown or its
        // collider on knows that the controller did it.
        knife->set_active(false);
        knife->get_component<Collider>()->set_enabled(false);
        frame();
    }
    // Goes through pointDown and pointUp as the button does. The loop ends early once the
    // controller clears isdown itself, which it does when slicing completes.
    void hold(int frames) {
        sandwich->pointDown();
        for (int i = 0; i < frames && sandwich->isdown; ++i) frame();
        sandwich->pointUp();
    }
    SandwichController* sandwich = nullptr;
};

// On the shipped scene: half a second after the start the camera has come down over the counter,
// looking steeply down at the slots the slices are stacked into and the cheese to be cut, all on
// screen.
TEST_F(GameTest, TheOpeningCameraLooksDownOnTheCounterWithTheSlicesAndTheCheeseInView) {
    ContentSource content(MORSEL_SOURCE_CONTENT);
    world.set_scene_source(&content);
    ASSERT_TRUE(world.load_scene_now("SandWhich"));
    Camera* cam = Camera::main(world);
    ASSERT_TRUE(cam);
    // Read before any frame runs, since the camera starts to move with the first ones.
    const Vec3 start = cam->object().position();
    run(0.6);
    SandwichController* s =
        world.find_first([](Object& o) { return o.get_component<SandwichController>() != nullptr; })
            ->get_component<SandwichController>();
    EXPECT_GT((cam->object().position() - start).length(), 0.5f) << "the camera never moved";
    // A forward y below -0.8 means the camera points more than about 53 degrees below the
    // horizontal.
    EXPECT_LT(cam->object().forward().y, -0.8f) << "not looking down";
    const ProjectSettings& ps = world.settings();
    // Tests the object's origin, not its whole shape. The z check is needed because a point behind
    // the camera can also project into the screen rectangle.
    auto in_view = [&](const Object& o) {
        Vec3 p = cam->world_to_screen_point(o.position());
        return p.z > 0 && p.x >= 0 && p.x <= static_cast<float>(ps.screen_width) && p.y >= 0 &&
               p.y <= static_cast<float>(ps.screen_height);
    };
    // Without a slot the loop below would pass having checked nothing.
    ASSERT_FALSE(s->slicespositions.empty());
    for (auto& slot : s->slicespositions) {
        ASSERT_TRUE(slot);
        Vec3 p = cam->world_to_screen_point(slot->position());
        EXPECT_TRUE(in_view(*slot)) << slot->name() << " " << p.x << " " << p.y << " " << p.z;
    }
    ASSERT_TRUE(s->cutablecheez);
    EXPECT_TRUE(in_view(*s->cutablecheez));
}

TEST_F(Sandwich, ThreeSlotsTakeThreeSlicesAndTheEndOfSlicingActsOnce) {
    hold(9);  // slices on frames 4 and 7; released before the third
    EXPECT_EQ(sandwich->counter, 2);
    EXPECT_FALSE(sandwich->tapandhold->active_self());
    sandwich->pointDown();
    // Stops in the very frame the third slice falls, so the release comes before a held frame can
    // run the completion.
    for (int i = 0; i < 10 && sandwich->counter < 3; ++i) frame();
    sandwich->pointUp();  // let go in the frame of the last slice
    frame();
    EXPECT_EQ(sandwich->counter, 3);
    EXPECT_FALSE(sandwich->serve_effect_called) << "a release right after the last slice needs one more press";
    EXPECT_EQ(plays("line0"), 0);

    // One held frame with all slots full is enough: the controller drops the press, hides the
    // button, starts the wave and plays the line.
    sandwich->pointDown();
    frame();
    EXPECT_FALSE(sandwich->isdown);
    EXPECT_FALSE(sandwich->pointupdownbutton->active_self());
    EXPECT_TRUE(sandwich->serve_effect_called);
    EXPECT_EQ(plays("line0"), 1);
    EXPECT_EQ(queue->child(0)->name(), "line1") << "the line is retired as the wave starts";
    // The button is hidden, but a second press (its pointer-up may come late) repeats nothing.
    sandwich->pointDown();
    frame();
    // The second press plays whatever heads the queue, which is now line1. It must not retire that
    // line or start another wave, so the queue and the counter stay as they were.
    EXPECT_EQ(plays("line1"), 1) << "only the voice-over step repeats";
    EXPECT_EQ(queue->child(0)->name(), "line1");
    EXPECT_EQ(sandwich->counter, 3);
}

TEST_F(Sandwich, TheWaveLeadsToTheCuttingViewWithTheKnifeReadyToTap) {
    // Slices fall on frames 4, 7 and 10 and the next held frame completes, so hold() returns long
    // before 30. The press after it is the harmless repeat tested above.
    hold(30);
    sandwich->pointDown();
    frame();
    world.step_frames(4);  // the wave over three slices
    EXPECT_EQ(prefs().get_string("bakedfoodname"), "");
    run(0.8);
    // The food name is written after the wave, in the same stretch in which the cheese takes the
    // place of the laid slices.
    EXPECT_EQ(prefs().get_string("bakedfoodname"), "sandwich");
    EXPECT_TRUE(sandwich->cutablecheez->active_self());
    EXPECT_FALSE(sandwich->sliceparent->active_self());
    EXPECT_TRUE(knife->active_self());
    // The knife is visible but still on its way. The collider comes on later, so a tap cannot
    // start the presentation from a half-way position.
    EXPECT_FALSE(knife->get_component<Collider>()->enabled());
    run(0.55);
    EXPECT_EQ(knife->local_position(), (Vec3{2.043f, 3.38f, -0.752f}));
    EXPECT_TRUE(knife->get_component<Collider>()->enabled());
    EXPECT_EQ(camera->local_position(), (Vec3{-0.56f, 2.45f, -8.65f}));
}

// The choice goes by the order of the calls, not by the mesh: the first shape goes to the top
// bread, the second to the bottom.
TEST_F(Sandwich, TwoBreadShapesLeaveTheFirstOnTopAndTheSecondBelow) {
    auto first = std::make_shared<Mesh>(Mesh{"first", "box", 0});
    auto second = std::make_shared<Mesh>(Mesh{"second", "sphere", 0});
    sandwich->fallbreadShape(first);
    sandwich->fallbreadShape(second);
    EXPECT_EQ(sandwich->topbread->get_component<MeshFilter>()->mesh, first);
    EXPECT_EQ(sandwich->bottombread->get_component<MeshFilter>()->mesh, second);
}

}  // namespace
}  // namespace morsel::game::testing
