// The slicing stations' shared mechanics on a small station: the hold loop's cadences, the two
// slice falls, the swerve wave, the voice-over queue, the cutting view and the knife presentation.
#include <gtest/gtest.h>

#include "cooking_fixture.hpp"

namespace morsel::game::testing {
namespace {

// Drives the fixture's probe station directly: a hold is the station's flag being set while frames
// run, with no button in between.
class Slicing : public CookingTest {
protected:
    // Holds for `frames` frames; returns the frames (1-based, from the press) in which a slice fell.
    std::vector<int> fall_frames(int frames) {
        std::vector<int> out;
        station->flag = true;
        for (int f = 1; f <= frames; ++f) {
            // A fall is seen as a change of the counter across one frame. Comparing, and not
            // expecting zero, lets a second hold start with slices already laid.
            int before = station->counter;
            frame();
            if (station->counter != before) out.push_back(f);
        }
        station->flag = false;
        return out;
    }
};

TEST_F(Slicing, TheFirstSliceFallsOnTheCadencesFrameAndThenEveryCadenceMinusOneFrames) {
    struct Case {
        const SlicingMember* row;
        std::vector<int> frames;
        const char* preset;
    };
    // Each held frame adds one to checkcounter, a slice falls on a multiple of the cadence, and
    // the fall adds one more. At cadence 4 the count goes 1, 2, 3, 4 and then 5 after the fall, so
    // 8 comes on frame 7. At cadence 2 it goes 1, 2 and then 3, so 4 comes on frame 3 and a slice
    // falls in each frame from then on.
    for (const Case& c : {Case{&kSandwichMember, {4, 7, 10, 13}, "light"}, Case{&kMeatMember, {2, 3, 4, 5}, "soft"}}) {
        rebuild(4);
        station->row = c.row;
        // Taken as a difference, so that pulses from before this case do not count.
        size_t haptics_before = count_haptics(c.preset);
        EXPECT_EQ(fall_frames(14), c.frames) << "cadence " << c.row->cadence;
        // The hold outlasts the last fall in both cases, which shows that held frames after the
        // slots are full give no pulse.
        EXPECT_EQ(count_haptics(c.preset) - haptics_before, 4u) << "one pulse per slice";
    }
}

TEST_F(Slicing, AReleasedHoldKeepsTheCounterAndTheCadenceCountForTheNextHold) {
    build(4);
    // Cadence 4: the slice of frame 4 leaves checkcounter at 5; frame 5 makes it 6.
    EXPECT_EQ(fall_frames(5), (std::vector<int>{4}));
    // Frames without a hold must change neither count.
    run(0.5);
    EXPECT_EQ(station->counter, 1);
    EXPECT_EQ(station->checkcounter, 6);
    // The next hold needs only two frames to reach 8.
    EXPECT_EQ(fall_frames(5), (std::vector<int>{2, 5}));
}

TEST_F(Slicing, NSlotsTakeExactlyNSlicesAndTheCompletionRunsOnlyWhileTheFlagIsSet) {
    // Three slots but five slices: the slots set the end, and the two spare slices have to stay
    // where they are.
    build(3, 5);
    Vec3 spare = station->slices[3]->local_position();
    station->flag = true;
    while (station->counter < 3) frame();
    // Let go in the frame the last slice fell: nothing completes on its own.
    station->flag = false;
    run(1);
    EXPECT_EQ(station->completions, 0);
    EXPECT_EQ(station->counter, 3);
    EXPECT_EQ(station->slices[3]->local_position(), spare) << "a fourth slice moved";
    station->flag = true;
    // Completion is called again in each held frame after the last slot. A station that acts on it
    // has to make sure itself that it acts once.
    world.step_frames(3);
    EXPECT_EQ(station->completions, 3) << "once per held frame; the station guards itself";
    EXPECT_EQ(station->counter, 3);
}

// Only slot 0 has a slice. The counter also moves past slots 1 and 2, because a counter stuck at 1
// would never reach the completion.
TEST_F(Slicing, SlotsWithoutASliceAreSkippedWithAWarningAndTheLoopStillCompletes) {
    build(3, 1);
    station->row = &kMeatMember;
    station->flag = true;
    world.step_frames(12);
    EXPECT_EQ(station->counter, 3);
    EXPECT_GT(station->completions, 0);
    EXPECT_TRUE(logged_warning("no slice for slot 1"));
}

TEST_F(Slicing, TheDropFallSwingsMovesToTheSlotAndSquashesBackToItsScale) {
    build(2);
    Object* s = station->slices[0].get();
    Object* slot = station->slicespositions[1].get();
    Vec3 scale = s->local_scale();
    station->drop_fall(s->ref(), slot->ref());
    // This extra count, added by the fall itself, is what makes later slices come one frame sooner
    // than the cadence.
    EXPECT_EQ(station->checkcounter, 1);
    float lowest = scale.z;
    bool turned = false;
    for (int i = 0; i < 20; ++i) {
        // Steps of half a frame, so that the short swing and squash are caught on the way. Twenty
        // of them cover a sixth of a second.
        world.step(1.f / 120);
        lowest = std::min(lowest, s->local_scale().z);
        // A turn of -1 degree about y reads back as 359, so this accepts anything between 358.1
        // and 359.9.
        turned = turned || std::abs(s->euler_angles().y - 359) < 0.9f;
    }
    EXPECT_TRUE(turned) << "the quick swing towards (0, -1, 0)";
    EXPECT_LT(lowest, scale.z - 0.02f) << "no squash on landing";
    EXPECT_NEAR(s->local_position().x, slot->position().x, 1e-5f);
    EXPECT_NEAR(s->local_position().y, slot->position().y, 1e-5f);
    EXPECT_NEAR(s->local_scale().z, scale.z, 1e-5f);
    EXPECT_NEAR(s->local_scale().x, scale.x, 1e-5f);
    // Either sound may be picked, so the sum is checked and not one of them.
    EXPECT_EQ(plays("slicesound0") + plays("slicesound1"), 1);
}

// Two moments read the station's colour: the slice takes it as the fall starts, the halves as it
// lands. Changing the material in between tells the two apart.
TEST_F(Slicing, TheColourFallGivesTheHalvesTheColourChosenWhenTheSliceLands) {
    build(2);
    auto first = std::make_shared<Material>(Material{"first", {}});
    auto later = std::make_shared<Material>(Material{"later", {}});
    Object* left = world.create_object("left", root);
    Object* right = world.create_object("right", root);
    left->add_component<MeshRenderer>();
    right->add_component<MeshRenderer>();
    station->material = first;
    Object* s = station->slices[0].get();
    station->colour_fall(s->ref(), station->slicespositions[0], left->ref(), right->ref());
    EXPECT_EQ(s->get_component<MeshRenderer>()->material(), first);
    station->material = later;
    run(0.2);
    EXPECT_EQ(s->get_component<MeshRenderer>()->material(), first);
    EXPECT_EQ(left->get_component<MeshRenderer>()->material(), later);
    EXPECT_EQ(right->get_component<MeshRenderer>()->material(), later);
}

TEST_F(Slicing, EverySliceSoundCanPlayTheLastIncluded) {
    build(40);
    // If the pick between the two sounds is even, the chance that 40 falls leave one of them out
    // is 2 in 2^40, so a missing sound means that the pick cannot reach it.
    for (int i = 0; i < 40; ++i)
        station->drop_fall(station->slices[static_cast<size_t>(i)], station->slicespositions[0]);
    EXPECT_GT(plays("slicesound0"), 0);
    EXPECT_GT(plays("slicesound1"), 0);
    EXPECT_EQ(plays("slicesound0") + plays("slicesound1"), 40);
}

TEST_F(Slicing, TheSwerveReachesOneChildPerFrameAndEndsAtOnceOverAnEmptyParent) {
    build(3);
    Object* empty = world.create_object("empty", root);
    // No frame has run yet: with no child to reach, the routine gets to its end step inside
    // start_routine.
    station->start_routine(station->SwerveEffect(empty->ref(), 0));
    EXPECT_EQ(station->swerve_ends, 1) << "the end step runs in the first step";

    Object* laid = station->sliceparent.get();
    Vec3 scale = laid->child(0)->local_scale();
    station->start_routine(station->SwerveEffect(laid->ref(), 0));
    // Still 1 from the empty parent: over three children the start alone does not end the wave.
    EXPECT_EQ(station->swerve_ends, 1);
    world.step(1.f / 60);
    EXPECT_GT(laid->child(0)->local_scale().x, scale.x) << "child 0 swells";
    EXPECT_EQ(laid->child(2)->local_scale().x, scale.x) << "child 2 not reached yet";
    world.step(1.f / 60);
    EXPECT_EQ(station->swerve_ends, 1);
    // The third step after the start goes past the last of the three children, which brings the
    // end step.
    world.step(1.f / 60);
    EXPECT_EQ(station->swerve_ends, 2) << "passing the last child runs the end step once";
    run(0.5);
    EXPECT_NEAR(laid->child(2)->local_scale().x, scale.x, 1e-5f) << "the swell settles back";
    EXPECT_NEAR(laid->child(2)->local_scale().z, scale.z, 1e-5f);
}

TEST_F(Slicing, TheVoiceOverQueuePlaysAndRetiresInOrderAndAnEmptyQueueTouchesNothing) {
    build(1);
    // Playing and retiring are separate steps. Playing leaves the line at the head of the queue,
    // and retiring moves that head under the spoken parent, whether it was played or not.
    station->play_next_line();
    EXPECT_EQ(plays("line0"), 1);
    EXPECT_TRUE(station->lipsyncobj->active_self());
    EXPECT_FALSE(station->normalobj->active_self());
    station->retire_line();
    EXPECT_EQ(queue->child(0)->name(), "line1");
    EXPECT_EQ(spoken->child(0)->name(), "line0");
    station->retire_line();
    EXPECT_EQ(queue->child_count(), 0u);

    // The idle form is back (as content does through the mini view); an empty queue leaves it.
    station->lipsyncobj->set_active(false);
    station->normalobj->set_active(true);
    station->play_next_line();
    station->retire_line();
    // Had an empty queue still switched the forms, the character would be left talking with no
    // line to speak.
    EXPECT_FALSE(station->lipsyncobj->active_self());
    EXPECT_TRUE(station->normalobj->active_self());
    EXPECT_EQ(spoken->child_count(), 2u);
}

TEST_F(Slicing, TheSharedTailTurnsAndSlidesThePieceThenReadiesTheKnife) {
    build(1);
    knife->set_active(false);
    knife->get_component<Collider>()->set_enabled(false);
    // Targets for the piece and the knife, all different from one another, so a mix-up between
    // them would show in the positions checked below.
    station->cutablecheezrot = {0, 90, 0};
    station->cutablecheezpos = {1, 2, 3};
    station->knifeposition = {2, 1, 0};
    station->row = &kMeatMember;
    // The view is opened first, which swaps the laid slices for the piece. The tail then moves
    // that piece and brings the knife.
    station->open_cutting_view();
    station->shared_tail();
    EXPECT_TRUE(station->cutablecheez->active_self());
    EXPECT_FALSE(station->sliceparent->active_self());
    run(0.9);
    EXPECT_FALSE(knife->active_self()) << "the knife comes after the piece";
    run(0.7);
    EXPECT_TRUE(knife->active_self());
    EXPECT_EQ(knife->local_position(), (Vec3{2, 1, 0}));
    EXPECT_TRUE(knife->get_component<Collider>()->enabled());
    EXPECT_EQ(station->cutablecheez->local_position(), (Vec3{1, 2, 3}));
    EXPECT_NEAR(camera->local_position().z, -7.44f, 1e-5f);
    EXPECT_NEAR(camera->local_euler_angles().x, 12.48f, 1e-3f);
}

// One tap runs the whole presentation, and the members differ in when its side effects come. The
// queue starts with two lines: the cheese retires one at the tap, the meat by stop A and the
// sandwich after stop A.
TEST_F(Slicing, TheKnifePresentationFollowsEachMembersStopsVoiceSoundsAndButtons) {
    struct Case {
        // Held by value because cheese_member builds its row on the spot.
        SlicingMember row;
        const char* haptic;
        size_t queued_after_tap, queued_at_stop_a, queued_at_end;
        int drag_sounds_at_tap;
        bool buttons_with_last_swing;  // shown as the camera starts to move, not when it arrives
    };
    const Case cases[] = {
        {kSandwichMember, "light", 2, 2, 1, 0, false},
        {kMeatMember, "soft", 2, 1, 1, 1, false},
        {cheese_member(1.9f, {0.5f, 2, -6}), "soft", 1, 1, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.haptic + std::string(" stop ") + std::to_string(c.row.stop_a));
        rebuild(1);
        // The station keeps a pointer to the row, so the row has to outlive the swings. It points
        // into the cases array, which lasts for the whole test.
        station->row = &c.row;
        size_t haptics = count_haptics(c.haptic);
        tap_on(*knife);
        EXPECT_EQ(count_haptics(c.haptic) - haptics, 1u);
        EXPECT_EQ(queue->child_count(), c.queued_after_tap);
        EXPECT_EQ(plays("knifedrag"), c.drag_sounds_at_tap);
        EXPECT_TRUE(particles->is_playing());
        // Switched off in the frame of the tap, so a second tap during the swings finds nothing to
        // hit.
        EXPECT_FALSE(knife->get_component<Collider>()->enabled());

        // The swings: out to stop A, back to stop B, out to stop C; each turn is exact.
        struct Sample {
            float x;
            size_t queued;
            bool buttons, particles;
        };
        std::vector<Sample> samples;
        // 180 frames are three seconds, enough for the three swings and the camera move that
        // follows.
        for (int i = 0; i < 180; ++i) {
            frame();
            samples.push_back({knife->local_position().x, queue->child_count(), station->knifedownbutton->active_self(),
                               particles->is_playing()});
        }
        // The turns are found from the path and not from fixed times: climb while x grows, fall
        // while it shrinks, climb again. For x of 1, 2, 3, 2, 1, 2 this gives a = 2, b = 4 and
        // cstop = 5.
        size_t a = 0;
        while (a + 1 < samples.size() && samples[a + 1].x > samples[a].x) ++a;
        size_t b = a;
        while (b + 1 < samples.size() && samples[b + 1].x < samples[b].x) ++b;
        size_t cstop = b;
        while (cstop + 1 < samples.size() && samples[cstop + 1].x > samples[cstop].x) ++cstop;
        // Compared exactly, so a swing has to end on its stop in some frame and may not overshoot
        // or turn just short of it.
        EXPECT_EQ(samples[a].x, c.row.stop_a);
        EXPECT_EQ(samples[b].x, c.row.stop_b);
        EXPECT_EQ(samples[cstop].x, c.row.stop_c);
        EXPECT_EQ(samples[a].queued, c.queued_at_stop_a);
        // The particles run through the last swing and stop in the frame the knife arrives, not a
        // frame earlier.
        EXPECT_TRUE(samples[cstop - 1].particles);
        EXPECT_FALSE(samples[cstop].particles);
        // Tells the cheese from the others: its buttons are already up at stop C. For the sandwich
        // and the meat they appear later, within the recorded frames.
        EXPECT_EQ(samples[cstop].buttons, c.buttons_with_last_swing);
        EXPECT_EQ(plays("knifedrag"), c.drag_sounds_at_tap + 1);

        EXPECT_EQ(queue->child_count(), c.queued_at_end);
        EXPECT_TRUE(station->knifedownbutton->active_self());
        EXPECT_TRUE(station->knifecuttingindicator->active_self());
        EXPECT_NEAR(blade->local_euler_angles().z, 86, 1e-3f);
        EXPECT_NEAR(blade->local_euler_angles().x, 10, 1e-3f);
        EXPECT_EQ(camera->local_position(), c.row.step6_position);
        // A row without its own camera angle is expected to leave the yaw at 0.
        float yaw = c.row.step6_euler ? c.row.step6_euler->y : 0.f;
        EXPECT_NEAR(camera->local_euler_angles().y, yaw, 1e-3f);

        // A second tap finds no collider: the knife is presented once.
        size_t queued = queue->child_count();
        Vec3 at = knife->local_position();
        tap_on(*knife);
        // Time enough for a wrongly started swing to move the knife away from where it stood.
        run(0.6);
        EXPECT_EQ(queue->child_count(), queued);
        EXPECT_EQ(knife->local_position(), at);
    }
}

}  // namespace
}  // namespace morsel::game::testing
