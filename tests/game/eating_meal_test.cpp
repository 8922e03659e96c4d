// The meal controller: the dish and plate set-up, the fullness bar and its drain, the refusal and
// the vomit, chewing and its sound, the finish button and the blink.
#include <algorithm>

#include "eating_fixture.hpp"

using namespace morsel;
using namespace morsel::game;
using morsel::game::testing::MealTest;

// A levelcounter of 3 or -1 shows dish 0, not the nearest dish, so exactly one dish is active in
// every case.
TEST_F(MealTest, TheDishShownFollowsLevelcounterAndAnythingOutOfRangeShowsTheFirst) {
    struct Case {
        int levelcounter, shown;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}};
    for (auto c : cases) {
        SCOPED_TRACE(c.levelcounter);
        // The roots are copied into a vector first, because destroying one can change the list the
        // loop would otherwise be walking.
        for (auto* r : std::vector<Object*>(world.roots().begin(), world.roots().end())) world.destroy(r);
        frame();
        build();
        open(c.levelcounter);
        for (int d = 0; d < 3; ++d) EXPECT_EQ(meal->bakedfoods[static_cast<size_t>(d)]->active_self(), d == c.shown);
    }
}

TEST_F(MealTest, TheStartResetsIncomeAndShowsTheHintAndOnlyThePlateNamedByTheDecoration) {
    build();
    // Two triplings of the base income 4 give 36, so a start that kept the old value would show up
    // below.
    prefs().set_int("income", 36);
    Object* shape = world.create_object("squareplate");  // the decoration's own plate object
    plate_choice->selectedplateshape = shape->ref();
    open();
    EXPECT_EQ(prefs().get_int("income"), 4);
    EXPECT_FLOAT_EQ(meal->incfator, 1.f / 3);
    EXPECT_TRUE(meal->indicator->active_self());
    EXPECT_FALSE(meal->plates[0]->active_self());
    EXPECT_TRUE(meal->plates[1]->active_self());
}

// Unlike the dish, the plate has no fallback: a missing field or an unmatched name leaves both
// plates hidden.
TEST_F(MealTest, OnlyThePlateNamedLikeTheDecorationsShapeIsShownAndNoneWithoutOne) {
    struct Case {
        const char* what;
        const char* shape;  // nullptr: a decoration with no plate field at all
        bool round_shown, square_shown;
    };
    const Case cases[] = {
        {"no plate field", nullptr, false, false},
        {"a shape no plate is named after", "ovalplate", false, false},
        {"the round plate", "roundplate", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto* r : std::vector<Object*>(world.roots().begin(), world.roots().end())) world.destroy(r);
        frame();
        build();
        if (c.shape)
            plate_choice->selectedplateshape = world.create_object(c.shape)->ref();
        else
            meal->roomdecorationcontroller = world.create_object("plainobject")->ref();
        open();
        ASSERT_EQ(meal->plates.size(), 2u);
        // Two hidden plates could also mean that the start broke off early; the visible indicator
        // rules that out.
        EXPECT_TRUE(meal->indicator->active_self()) << "the meal started";
        EXPECT_EQ(meal->plates[0]->active_self(), c.round_shown);
        EXPECT_EQ(meal->plates[1]->active_self(), c.square_shown);
    }
}

TEST_F(MealTest, BitesTwoSecondsApartLeaveTheBarAtAboutPointNineFiveAndTheFourthStartsTheRefusal) {
    build();
    open();
    for (int i = 0; i < 3; ++i) {
        run_until(1.0 + 2.0 * i);
        bite(piece(i));
    }
    // Each bite adds 1/3. The drain begins 1.5 s after a bite, so each 2 s gap drains for 0.5 s,
    // which is 25 physics steps of 0.001. Two gaps take 0.05 from the full bar, leaving 0.95.
    EXPECT_NEAR(bar->fill_amount(), 0.95f, 0.004f);
    EXPECT_TRUE(look->enabled());

    run_until(7.0);
    bite(piece(3));
    // About 0.925 plus 1/3 would pass 1, so the bar is capped there.
    EXPECT_FLOAT_EQ(bar->fill_amount(), 1.f);
    // The bar is full at once, but the refusal waits until the piece arrives.
    run(0.45);  // the piece reaches the swallow point
    EXPECT_FALSE(look->enabled());
    EXPECT_EQ(meal->eatcounter, 0);
    for (int i = 4; i < 8; ++i) EXPECT_FALSE(piece(i)->get_component<Collider>()->enabled());
    run(0.55);  // 0.2 s delay and a 0.3 s turn
    // 333 degrees is the same angle as -27.
    EXPECT_NEAR(neck->local_euler_angles().y, 333.f, 0.5f);
    EXPECT_TRUE(meal->isvomit);
}

TEST_F(MealTest, TheVomitOpensHoldsClosesAndLeavesTheMouthAtMinusFourAndTheBarEmpty) {
    build();
    open();
    std::vector<float> vomit;  // the vomit's mouth value at each physics step of the vomit
    probe->step = [&] {
        // The second condition also records the step in which isvomit goes false, so the final -4
        // is part of the list.
        if (meal->isvomit || !vomit.empty()) vomit.push_back(meal->vomitincval);
        if (!meal->isvomit && !vomit.empty()) probe->step = nullptr;
    };
    // From 0.99 a single bite of 1/3 fills the bar, so one piece is enough to start the vomit.
    bar->set_fill_amount(0.99f);
    run(0.5);
    bite(piece(0));
    run(3.5);

    std::vector<float> expected;
    // The mouth opens in 10 steps of 6 up to 60, holds for 50 steps (one second) and closes in 15
    // steps of 4 down to 0. With the ending step that makes 76 values.
    for (int i = 1; i <= 10; ++i) expected.push_back(6.f * static_cast<float>(i));
    for (int i = 0; i < 50; ++i) expected.push_back(60);
    for (int i = 1; i <= 15; ++i) expected.push_back(60 - 4.f * static_cast<float>(i));
    expected.push_back(-4);  // the step in which it ends
    ASSERT_EQ(vomit.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(vomit[i], expected[i]) << "step " << i;

    EXPECT_FALSE(meal->isvomit);
    // The mouth is left at the closing overshoot of -4, not reset to 0, and lips and teeth carry
    // the same weight.
    EXPECT_FLOAT_EQ(mouth_weight(), -4);
    EXPECT_FLOAT_EQ(lips->get_blend_shape_weight(0), -4);
    EXPECT_FLOAT_EQ(teeth->get_blend_shape_weight(0), -4);
    EXPECT_FLOAT_EQ(bar->fill_amount(), 0);
    EXPECT_EQ(plays("vomitsound"), 1);
    EXPECT_FALSE(meal->vomitparticle->active_self());
    // Head back at rest, volumes on again.
    run(1.0);
    EXPECT_TRUE(look->enabled());
    EXPECT_TRUE(mouth_volume->enabled());
    EXPECT_TRUE(piece(1)->get_component<Collider>()->enabled());
}

TEST_F(MealTest, AChewingLastsThreeCyclesOfItsSpeedAndPeaksJustAboveForty) {
    struct Case {
        int speed, steps_per_cycle;
    } cases[] = {{4, 22}, {10, 10}};
    for (auto c : cases) {
        SCOPED_TRACE(c.speed);
        for (auto* r : std::vector<Object*>(world.roots().begin(), world.roots().end())) world.destroy(r);
        frame();
        build();
        open();
        meal->mouthchewspeedval = c.speed;
        int steps = 0;
        float peak = 0;
        probe->step = [&] {
            if (meal->shouldblendplay) {
                ++steps;
                peak = std::max(peak, mouth_weight());
            } else if (steps > 0 && probe->step) {
                // The flag is already off in this step, so it needs its own count; it is the + 1
                // in the expected total.
                ++steps;  // the step that ends it
                probe->step = nullptr;
            }
        };
        bite(piece(0));
        run(2.5);
        // Speed 4 gives 3 * 22 + 1 = 67 steps and speed 10 gives 31. At 50 steps a second the
        // slower one lasts 1.34 s, well inside the 2.5 s run.
        EXPECT_EQ(steps, 3 * c.steps_per_cycle + 1);
        EXPECT_NEAR(peak, 40.2f, 1e-3f);
        EXPECT_FLOAT_EQ(mouth_weight(), 0);
        EXPECT_TRUE(mouth_volume->enabled());
    }
}

TEST_F(MealTest, TheChewSoundPlaysOncePerBiteAndNotWhenTheBarIsFull) {
    build();
    open();
    bite(piece(0));
    // Up to 0.45 s of travel and 1.34 s of chewing at the starting speed end before 1.9 s, so the
    // next bite meets an idle mouth.
    run(1.9);
    EXPECT_EQ(plays("eatsound"), 1);
    bite(piece(1));
    run(1.9);
    EXPECT_EQ(plays("eatsound"), 2);
    // This makes the third bite fill the bar, which leads to the refusal instead of chewing, so
    // the count stays at 2.
    bar->set_fill_amount(0.99f);
    bite(piece(2));
    run(1.9);
    EXPECT_EQ(plays("eatsound"), 2);
}

TEST_F(MealTest, TheEighthBiteShowsTheFinishButtonWhateverTheBarDoes) {
    build();
    open();
    // This has to follow open(), because the start sets incfator to 1/3.
    meal->incfator = 0;  // keep the bar empty so no vomit gets in the way
    for (int i = 0; i < 7; ++i) {
        meal->eatcounter = 0;  // and keep the count since the last full bar away from six
        bite(piece(i));
        run(1.9);
    }
    EXPECT_FALSE(meal->finishbutton->active_self());
    // No time passes before the check: the eighth bite shows the button at once, without waiting
    // for the piece to arrive.
    bite(piece(7));
    EXPECT_TRUE(meal->finishbutton->active_self());
}

TEST_F(MealTest, AnEatcounterOfSixAtABiteCompletionShowsTheFinishButtonAndAFullBarResetsIt) {
    build();
    open();
    // The bite raises this to six, the value that shows the button on arrival.
    meal->eatcounter = 5;
    bite(piece(0));
    EXPECT_FALSE(meal->finishbutton->active_self());  // only when the piece arrives
    run(0.45);
    EXPECT_TRUE(meal->finishbutton->active_self());

    meal->finishbutton->set_active(false);
    meal->eatcounter = 5;
    bar->set_fill_amount(0.99f);
    // This lets the first chewing finish. The drain may start meanwhile, but it takes only about
    // 0.02, so the next bite still fills the bar.
    run(1.5);
    bite(piece(1));
    run(0.45);
    EXPECT_EQ(meal->eatcounter, 0);
    EXPECT_FALSE(meal->finishbutton->active_self());
}

TEST_F(MealTest, TheBlinkClosesAndOpensOneStepPerFrameThenRestsThreeSeconds) {
    build();
    open();
    // The list starts with the weight before the first frame, so nine frames give ten values. The
    // closed eye at 100 lasts two of them.
    std::vector<float> seen{face->get_blend_shape_weight(10)};
    for (int i = 0; i < 9; ++i) {
        frame();
        seen.push_back(face->get_blend_shape_weight(10));
        EXPECT_EQ(face->get_blend_shape_weight(11), seen.back());
    }
    EXPECT_EQ(seen, (std::vector<float>{0, 25, 50, 75, 100, 100, 75, 50, 25, 0}));
    run(2.9);
    EXPECT_EQ(face->get_blend_shape_weight(10), 0);
    // Together 3.1 s pass, just beyond the rest and short enough to land inside the next blink.
    run(0.2);
    EXPECT_GT(face->get_blend_shape_weight(10), 0);  // the next blink
}

TEST_F(MealTest, TheBlowWeightsFollowTheBarAndTheDrainStartsOneAndAHalfSecondsAfterABite) {
    build();
    open();
    bite(piece(0));
    run(0.1);
    EXPECT_NEAR(face->get_blend_shape_weight(20), 50, 0.01);
    EXPECT_NEAR(face->get_blend_shape_weight(21), 50, 0.01);
    float at_bite = bar->fill_amount();
    // With the 0.1 s above this reaches 1.45 s after the bite, just before the drain may start.
    run(1.35);
    EXPECT_FLOAT_EQ(bar->fill_amount(), at_bite);
    run(1.0);
    // Of the 2.45 s since the bite, 0.95 s lie after the 1.5 s delay. At 50 steps of 0.001 a
    // second that drains 0.0475.
    EXPECT_NEAR(bar->fill_amount(), at_bite - 0.001f * 50 * 0.95f, 0.003f);
}
