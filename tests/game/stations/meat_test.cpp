// The meat station on small objects built in code: the wrap, the peeling with its cadence and
// its end, the order of peeling and slicing in a frame, the end of the slicing that must act
// once, the cutting view and the knife, and taps that must do nothing.
#include <gtest/gtest.h>

#include "cooking_fixture.hpp"
#include "engine/tween_animation.hpp"
#include "game/stations/meat_slice_controller.hpp"

namespace morsel::game::testing {
namespace {

// Runs the meat controller on objects that the shared fixture's build() made for another station,
// adding only what the meat needs of its own: the wrap, slices to peel, camera markers and sounds.
// A test calls open() first, or reopen() to start afresh between cases. It then holds the
// controller's buttons through their pointer methods, taps objects through the input, and reads
// back blend weights, poses, played clips and trace lines.
class Meat : public CookingTest {
protected:
    // A station with `slots` slots and `peels` slices to peel.
    void open(int slots = 3, int peels = 4) {
        build(slots);
        station->set_enabled(false);  // the meat takes over the probe's objects
        meat = root->add_component<MeatSliceController>();
        meat->slices = station->slices;
        meat->slicespositions = station->slicespositions;
        meat->cutablecheez = station->cutablecheez;
        meat->knife = station->knife;
        meat->knifedownbutton = station->knifedownbutton;
        meat->knifecuttingindicator = station->knifecuttingindicator;
        meat->slicesounds = station->slicesounds;
        meat->knifedragsound = station->knifedragsound;
        meat->voiceoverparent = station->voiceoverparent;
        meat->voiceovertempparent = station->voiceovertempparent;
        meat->lipsyncobj = station->lipsyncobj;
        meat->normalobj = station->normalobj;
        meat->knifeposition = {0.5f, 1.5f, 0};
        meat->cutablecheezpos = {0, 0.3f, 0};
        meat->cutablecheezrot = {0, 30, 0};

        // The laid slices' container hops when the slicing ends.
        container = world.create_object("slicecontainer", root);
        auto* hop = container->add_component<TweenAnimation>();
        hop->property = "local_move_y";
        hop->end_float = 0.2f;
        hop->duration = 0.2f;
        // The slices' parent goes under the container, so the container's hop carries the laid
        // slices with it.
        station->sliceparent->set_parent(container);
        meat->sliceparent = station->sliceparent;

        sheet = world.create_object("plasticsheet", root);
        sheet->set_local_position({1.5f, 0, 0});
        sheet->add_component<BoxCollider>()->size = {0.8f, 0.2f, 0.8f};
        sheet->add_component<SkinnedMeshRenderer>();
        // The decoy has a collider but is not given to the controller, so a tap can hit something
        // that has no part in the station.
        decoy = world.create_object("meatblock", root);
        decoy->set_local_position({-1.5f, 0, 0});
        decoy->add_component<BoxCollider>()->size = {0.8f, 0.8f, 0.8f};

        tray = world.create_object("slicetray", root);
        meat->slicetray = tray->ref();
        for (int i = 0; i < peels; ++i) {
            Object* p = world.create_object("peel" + std::to_string(i), tray);
            // The fly-off test expects z to be 0.25 still after the flight, so a change here has
            // to be made there too.
            p->set_local_position({0.1f * static_cast<float>(i), 0.5f, 0.25f});
            p->add_component<SkinnedMeshRenderer>();
            meat->peelmeatslices.push_back(p->ref());
        }
        meat->peelpointupdownbutton = inactive("peelpointupdownbutton");
        meat->pointupdownbutton = inactive("pointupdownbutton");
        meat->taphold = inactive("taphold");
        // Markers under a moved parent: the camera takes their world pose, not their local one.
        Object* poses = world.create_object("cameraposes", root);
        poses->set_local_position({3, 0, 1});
        poses->set_local_euler_angles({0, 20, 0});
        Object* zoom = world.create_object("camzoom", poses);
        zoom->set_position({0, 2, -8});
        zoom->set_euler_angles({10, 0, 0});
        meat->camzoom = zoom->ref();
        Object* fall = world.create_object("camzoomslicefall", poses);
        fall->set_position({-1, 3, -6});
        fall->set_euler_angles({50, 0, 0});
        meat->camzoomslicefall = fall->ref();
        meat->peelsound = sound("peelsound");
        meat->meatslicesound = sound("meatslicesound");
        meat->whoosh = sound("whoosh");
        // The knife starts hidden and closed to taps, so the cutting-view test can tell that the
        // view itself brings it out and opens it.
        knife->set_active(false);
        knife->get_component<Collider>()->set_enabled(false);
        frame();
    }
    // Throws the station away (if any) and opens a fresh one.
    void reopen(int slots, int peels) {
        // The first case has nothing to throw away yet. The step of zero length lets the world
        // deal with the destroyed objects without time passing, and clearing the played clips
        // makes the counts start from zero again.
        if (camera) world.destroy(camera);
        if (root) world.destroy(root);
        world.step(0);
        played.clear();
        open(slots, peels);
    }
    // Holds the peel button for `frames` frames, then lets go.
    void peel_for(int frames) {
        // No frame runs after the button is let go, so a caller that presses again at once gives
        // the controller an unbroken hold.
        meat->peelpointdown();
        world.step_frames(frames);
        meat->peelpointup();
    }
    // Counts the writes instead of looking at the stored value, because opening the cutting view
    // twice would store the same word again and go unnoticed.
    int bakedfoodname_writes() const {
        int n = 0;
        for (auto& l : trace.lines())
            n += l.find("\"pref_set\"") != std::string::npos && l.find("bakedfoodname") != std::string::npos;
        return n;
    }
    // The tolerance covers the rounding that comes from turning a pose under a rotated parent into
    // a world pose.
    static void expect_near(Vec3 got, Vec3 want) {
        EXPECT_NEAR(got.x, want.x, 1e-4f);
        EXPECT_NEAR(got.y, want.y, 1e-4f);
        EXPECT_NEAR(got.z, want.z, 1e-4f);
    }
    float weight(Object* o) const { return o->get_component<SkinnedMeshRenderer>()->get_blend_shape_weight(0); }

    MeatSliceController* meat = nullptr;
    Object *container = nullptr, *sheet = nullptr, *decoy = nullptr, *tray = nullptr;
};

// The marker's parent is shifted and turned, so its local pose differs from {0, 2, -8}; a camera
// that copied the local values would miss the expected numbers.
TEST_F(Meat, TheOpeningCameraTakesTheZoomMarkersPose) {
    open();
    run(1.05);
    expect_near(camera->local_position(), {0, 2, -8});
    EXPECT_NEAR(camera->local_euler_angles().x, 10, 1e-3f);
}

TEST_F(Meat, ATapOnTheWrapPullsItOffOverTwentyOneFramesThenShowsThePeelButton) {
    open();
    tap_on(*sheet);  // pressed in the first frame, released in the second
    EXPECT_EQ(count_haptics("soft"), 1u);
    EXPECT_FALSE(sheet->get_component<Collider>()->enabled());
    EXPECT_EQ(plays("peelsound"), 1);
    EXPECT_EQ(plays("line0"), 1);
    EXPECT_TRUE(meat->lipsyncobj->active_self());
    // The weight grows by 5 a frame: 5 now, then 5 + 19 x 5 = 100 after nineteen more. One further
    // frame retires the spoken line, which makes line1 the first in the queue.
    EXPECT_EQ(weight(sheet), 5);
    world.step_frames(19);
    EXPECT_EQ(weight(sheet), 100);
    EXPECT_EQ(queue->child(0)->name(), "line0") << "the line stays until the wrap flies off";
    frame();
    EXPECT_EQ(queue->child(0)->name(), "line1");
    run(1.0);
    EXPECT_EQ(sheet->local_position(), (Vec3{0.1f, 5.85f, -57.7f}));
    EXPECT_FALSE(meat->peelpointupdownbutton->active_self()) << "the camera moves first";
    run(0.55);
    EXPECT_EQ(camera->local_position(), (Vec3{1.78f, 5.4f, -5}));
    EXPECT_TRUE(meat->peelpointupdownbutton->active_self());
    // The wrap's collider is off: a second tap on it reaches nothing.
    tap_on(*sheet);
    EXPECT_EQ(plays("peelsound"), 1);
}

// The two presses cover different misses: the first hits a collider that has no role, the second
// hits nothing at all.
TEST_F(Meat, ATapElsewhereThanTheWrapOrTheKnifeDoesNothing) {
    open();
    tap_on(*decoy);
    world.input().press(5, 5);  // empty sky
    frame();
    world.input().release(5, 5);
    frame();
    EXPECT_EQ(count_haptics("soft"), 0u);
    EXPECT_TRUE(played.empty());
    EXPECT_TRUE(sheet->get_component<Collider>()->enabled());
    EXPECT_EQ(weight(sheet), 0);
    EXPECT_FALSE(meat->lipsyncobj->active_self());
}

// The weight grows by 10 a frame, from 0 on the starting frame to 100 ten frames later. The
// eleventh frame plays the sound and sends the slice off, moving x and y and leaving z as open()
// set it.
TEST_F(Meat, EachPeeledSliceBendsOverElevenFramesThenFliesOffAndIsHidden) {
    open();
    peel_for(4);  // the first slice starts on the 4th held frame
    Object* first = meat->peelmeatslices[0].get();
    EXPECT_EQ(meat->peelcounter, 1);
    EXPECT_EQ(count_haptics("soft"), 1u);
    EXPECT_EQ(weight(first), 0);
    world.step_frames(10);
    EXPECT_EQ(weight(first), 100);
    EXPECT_EQ(plays("meatslicesound"), 0);
    frame();
    EXPECT_EQ(plays("meatslicesound"), 1);
    run(0.12);
    EXPECT_EQ(first->local_position(), (Vec3{-22, 7.27f, 0.25f}));
    EXPECT_FALSE(first->active_self());
}

// A slice starts on every 4th held frame, counted over all presses: 3 + 1 gives the first, and
// four more frames bring the count to 8 and the second.
TEST_F(Meat, ThePeelCadenceCountIsKeptAcrossPresses) {
    open();
    peel_for(3);
    EXPECT_EQ(meat->peelcheckcounter, 3);
    EXPECT_EQ(meat->peelcounter, 0);
    run(0.5);  // released frames count nothing
    EXPECT_EQ(meat->peelcheckcounter, 3);
    peel_for(1);
    EXPECT_EQ(meat->peelcounter, 1) << "the first held frame of the second press is the 4th";
    peel_for(4);
    EXPECT_EQ(meat->peelcounter, 2);
}

TEST_F(Meat, ThePeelEndNeedsTheButtonHeldOnTheFrameAfterTheLastStart) {
    struct Case {
        const char* what;
        bool hold_on;
    };
    for (Case c : {Case{"held through", true}, Case{"let go just after the last start", false}}) {
        SCOPED_TRACE(c.what);
        reopen(3, 4);
        meat->peelpointupdownbutton->set_active(true);
        // The button is let go after frame 16 with no frame run. In the first case the next press
        // follows at once, so the controller sees no gap; in the second, half a second passes with
        // the button up and must not end the peeling.
        peel_for(16);  // starts on frames 4, 8, 12 and 16
        EXPECT_EQ(meat->peelcounter, 4);
        EXPECT_TRUE(meat->peelpointupdownbutton->active_self());
        EXPECT_EQ(plays("line0"), 0);
        if (!c.hold_on) {
            run(0.5);
            EXPECT_TRUE(meat->peelpointupdownbutton->active_self()) << "no end without a press";
        }
        meat->peelpointdown();
        frame();
        EXPECT_FALSE(meat->peeldown);
        EXPECT_FALSE(meat->peelpointupdownbutton->active_self());
        EXPECT_EQ(plays("line0"), 1);
        EXPECT_EQ(meat->peelcheckcounter, 16) << "the end counts no frame";
    }
}

TEST_F(Meat, AfterThePeelingTheTrayLeavesAndTheCameraTurnsToTheSlicing) {
    open(3, 2);
    // Two slices start on frames 4 and 8. The ninth frame, still held, is the one that ends the
    // peeling.
    peel_for(9);
    EXPECT_FALSE(meat->peelpointupdownbutton->active_self());
    run(1.0);
    EXPECT_NE(tray->local_position().z, -104.2f) << "the tray waits 1 s";
    EXPECT_EQ(plays("whoosh"), 0);
    // The tray waits a second and then needs about 0.3 s to leave. The camera takes another
    // second, and the slicing button stays hidden until it has arrived.
    run(0.32);
    EXPECT_EQ(tray->local_position().z, -104.2f);
    EXPECT_EQ(plays("whoosh"), 1);
    EXPECT_EQ(queue->child(0)->name(), "line1");
    EXPECT_FALSE(meat->pointupdownbutton->active_self());
    run(1.0);
    expect_near(camera->local_position(), {-1, 3, -6});
    EXPECT_NEAR(camera->local_euler_angles().x, 50, 1e-3f);
    EXPECT_TRUE(meat->pointupdownbutton->active_self());
    EXPECT_TRUE(meat->taphold->active_self());
}

TEST_F(Meat, LayingAndPeelingNeverActInTheSameFrame) {
    // With five slots the two slices laid here do not finish the slicing. The peeling then needs
    // four full frames of its own, which shows that the three shared frames were not counted
    // towards it.
    open(5, 4);
    meat->peelpointdown();
    meat->pointDown();  // both held: only the slicing counts
    world.step_frames(3);
    EXPECT_EQ(meat->counter, 2) << "cadence 2: slices on frames 2 and 3";
    EXPECT_EQ(meat->peelcheckcounter, 0);
    EXPECT_EQ(meat->peelcounter, 0);
    EXPECT_FALSE(meat->taphold->active_self());
    meat->pointUp();
    world.step_frames(4);
    EXPECT_EQ(meat->peelcounter, 1) << "the peeling goes on once the slicing button is let go";
    EXPECT_EQ(meat->counter, 2);
}

// The completion step first runs on frame 5, so the first end is due around frame 65. The 59
// frames stop at frame 63, with ends waiting but none run. Three more frames let the first one
// run, which clears isdown so that no more are scheduled, and the last 1.5 s outlast the ones
// still waiting.
TEST_F(Meat, HoldingOnAfterTheLastSliceEndsTheSlicingOnceAndItsLinePlaysOnce) {
    open(3);
    meat->pointupdownbutton->set_active(true);
    meat->peelpointupdownbutton->set_active(true);
    meat->pointDown();
    world.step_frames(4);  // slices on frames 2, 3 and 4
    EXPECT_EQ(meat->counter, 3);
    EXPECT_EQ(plays("line0"), 0);
    world.step_frames(59);  // 59 frames of the completion step, each scheduling the end
    EXPECT_EQ(plays("line0"), 1);
    EXPECT_TRUE(meat->issoundplay);
    EXPECT_TRUE(meat->lipsyncobj->active_self());
    EXPECT_FALSE(meat->isrotate);
    run(0.05);  // the first scheduled end, 1 s after the first completion
    EXPECT_TRUE(meat->isrotate);
    EXPECT_FALSE(meat->isdown);
    EXPECT_FALSE(meat->pointupdownbutton->active_self());
    EXPECT_FALSE(meat->peelpointupdownbutton->active_self());
    EXPECT_EQ(spoken->child(0)->name(), "line0");
    run(1.5);  // every other scheduled end has run by now
    EXPECT_EQ(spoken->child_count(), 1u) << "only the first end retires a line";
    EXPECT_EQ(plays("line0"), 1);
    EXPECT_EQ(bakedfoodname_writes(), 1) << "the cutting view opens once";
    EXPECT_EQ(prefs().get_string("bakedfoodname"), "meat");
    EXPECT_NEAR(container->local_position().y, 0.2f, 1e-5f) << "the container's tween played";
}

// Completion is looked at only while the button is held, so 1.5 s with it up schedule nothing. A
// single held frame is then enough: the end comes a second later even though the button is up
// again.
TEST_F(Meat, ALetGoRightAfterTheLastSliceNeedsOneMorePressToEndTheSlicing) {
    open(3);
    meat->pointDown();
    world.step_frames(4);
    meat->pointUp();
    run(1.5);
    EXPECT_EQ(meat->counter, 3);
    EXPECT_FALSE(meat->isrotate);
    EXPECT_EQ(plays("line0"), 0);
    meat->pointDown();
    frame();
    meat->pointUp();
    run(1.05);
    EXPECT_TRUE(meat->isrotate);
    EXPECT_EQ(plays("line0"), 1);
}

TEST_F(Meat, TheCuttingViewBringsTheWholeMeatThenTheKnifeReadyToTap) {
    open(3);
    // Without this wait the opening move would still be steering the camera when the cutting view
    // starts a move of its own.
    run(1.05);  // the opening camera move is over
    meat->SetCheezForCuttingView();
    EXPECT_EQ(prefs().get_string("bakedfoodname"), "meat");
    EXPECT_TRUE(meat->cutablecheez->active_self());
    EXPECT_FALSE(meat->sliceparent->active_self());
    run(0.55);
    EXPECT_EQ(camera->local_position(), (Vec3{-0.15f, 2.45f, -7.44f}));
    // This makes 0.95 s since the view opened, with the knife still hidden. The next 0.65 s, up to
    // 1.6 s, must bring it out, in place and with its collider on.
    run(0.4);
    EXPECT_FALSE(knife->active_self()) << "the piece slides in first";
    run(0.65);
    EXPECT_TRUE(knife->active_self());
    EXPECT_EQ(knife->local_position(), (Vec3{0.5f, 1.5f, 0}));
    EXPECT_TRUE(knife->get_component<Collider>()->enabled());
    EXPECT_EQ(meat->cutablecheez->local_position(), (Vec3{0, 0.3f, 0}));
    // The tap turns the knife's collider off again, so a second tap would find nothing to hit and
    // could not start the presentation over.
    tap_on(*knife);
    EXPECT_TRUE(particles->is_playing()) << "the tap on the knife starts its presentation";
    EXPECT_FALSE(knife->get_component<Collider>()->enabled());
    EXPECT_EQ(plays("knifedrag"), 1);
}

}  // namespace
}  // namespace morsel::game::testing
