// Picking up, dragging and putting back pieces, and the mouth's opening and closing ramps.
#include "eating_fixture.hpp"

using namespace morsel;
using namespace morsel::game;
using morsel::game::testing::MealTest;

TEST_F(MealTest, DraggingMovesThePieceByTwoThousandthsPerPixelVerticalPixelsGoingUpAndDeeperWithinLimits) {
    // With wide limits, 500 pixels up give 500 × 0.002 = 1 in both y and z; the default maxz then
    // cuts z to 0.383. Downwards the same distance of 1 is cut at minY and minz.
    struct Case {
        const char* what;
        float dx, dy;  // screen pixels, y down
        float minY, minz, maxz;
        // For 2000 pixels up the raw move is 4 on both axes. The z of 4 fits under the limit of
        // 10, but y ends at 3, a ceiling that is not among the limits the case sets.
        Vec3 expected;  // local position from (0, 0, 0)
    } cases[] = {
        {"up 500, wide limits", 0, -500, -10, -10, 10, {0, 1, 1}},
        {"up 500, default limits", 0, -500, -0.318f, -0.142f, 0.383f, {0, 1, 0.383f}},
        {"right 250 is only sideways", 250, 0, -0.318f, -0.142f, 0.383f, {0.5f, 0, 0}},
        {"down 500 stops at the lower limits", 0, 500, -0.318f, -0.142f, 0.383f, {0, -0.318f, -0.142f}},
        {"up 2000 stops at height 3", 0, -2000, -0.318f, -10, 10, {0, 3, 4}},
    };
    build();
    open();
    Object* p = piece(0);
    auto* drag = p->get_component<EatingDragClamp>();
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        drag->minY = c.minY;
        drag->minz = c.minz;
        drag->maxz = c.maxz;
        // Starting from the local origin makes the resulting position equal to the clamped offset
        // of the drag.
        p->set_local_position({0, 0, 0});
        press_on(*p);
        drag_by(c.dx, c.dy);
        Vec3 l = p->local_position();
        EXPECT_NEAR(l.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(l.y, c.expected.y, 1e-3f);
        EXPECT_NEAR(l.z, c.expected.z, 1e-3f);
        // The piece goes back to the origin before it is let go, so the put-back starts from the
        // same point whatever the limits did to the drag.
        p->set_local_position({0, 0, 0});
        release();
        run(0.7);  // let the put-back finish before the next case
    }
}

TEST_F(MealTest, APieceLetGoOutsideTheMouthFliesBackToItsPoseShrinkingToZeroAndGrowingToItsTableScale) {
    struct Case {
        const char* name;
        // A name such as bread3 matches no scale table, so nothing grows the piece again after the
        // shrink and it stays at zero.
        float final_scale;
    } cases[] = {{"sandwich3", 0.1f}, {"bread3", 0}};
    build();
    open();
    Object* p = piece(2);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        p->set_name(c.name);
        p->set_local_euler_angles({0, 30, 0});
        p->set_local_scale({0.1f, 0.1f, 0.1f});
        // Taken before the press, because the drag moves the piece and the put-back has to end
        // exactly here.
        Vec3 home = p->position();
        float smallest = 1;
        press_on(*p);
        drag_by(120, -200);
        EXPECT_GT(distance(p->position(), home), 0.3f);
        release();
        // The volume goes off at the release, so the piece cannot be picked up again in flight.
        // After the loop it must be on again, like those of the other seven pieces.
        EXPECT_FALSE(p->get_component<Collider>()->enabled());
        // Sampling after each frame catches the moment of zero scale, which the final state does
        // not show. At 60 frames a second, 42 frames are 0.7 s.
        for (int i = 0; i < 42; ++i) {
            frame();
            smallest = std::min(smallest, p->local_scale().x);
        }
        EXPECT_LT(distance(p->position(), home), 1e-4f);
        EXPECT_NEAR(p->euler_angles().y, 30, 0.01f);
        EXPECT_LT(smallest, 1e-4f);
        EXPECT_NEAR(p->local_scale().x, c.final_scale, 1e-5f);
        for (int i = 0; i < 8; ++i) EXPECT_TRUE(piece(i)->get_component<Collider>()->enabled());
        EXPECT_TRUE(p->active_self());
        EXPECT_EQ(meal->eatingcount, 0);
    }
}

TEST_F(MealTest, ThePutBackScaleComesFromTheFirstFragmentOfEachTableCaseSensitively) {
    build();
    // A different x for each scale lets the returned list tell which scales were chosen and in
    // what order.
    meal->hotdogscale = {1, 0, 0};
    meal->hotdoginsidescale = {2, 0, 0};
    meal->eggscale = {3, 0, 0};
    meal->egginsidescale = {4, 0, 0};
    meal->cheesescale = {5, 0, 0};
    meal->creamrollininsidescale = {6, 0, 0};
    meal->potatoscale = {7, 0, 0};
    struct Case {
        const char* name;
        // Two values mean that both tables matched, as for hotinside1. When a name holds two
        // fragments, the table's order decides and not their place in the name: potatoegg and
        // cheesepotato both give 7.
        std::vector<float> xs;  // x of each scale tween, in order
    } cases[] = {
        {"hotinside1", {1, 2}},   {"egginside", {3, 4}}, {"cheese4", {5}},      {"Cheese4", {}},
        {"creamrollinside", {6}}, {"potatoegg", {7}},    {"cheesepotato", {7}}, {"bread", {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> xs;
        for (Vec3 s : meal->scales_for(c.name)) xs.push_back(s.x);
        EXPECT_EQ(xs, c.xs);
    }
}

TEST_F(MealTest, APickUpSelectsOnlyAnEatablePieceWithItsVolumeOnAndSwitchesTheOthersOff) {
    build();
    open();
    Object* napkin = world.create_object("napkin", view);
    napkin->set_position(piece(5)->position() + Vec3{0, 0, -0.5f});
    napkin->set_local_scale({0.15f, 0.15f, 0.15f});
    napkin->add_component<BoxCollider>();

    press_on(*napkin);  // in front of piece 5, not tagged "eatable"
    EXPECT_FALSE(meal->selectedeatableobj);
    release();
    piece(3)->get_component<Collider>()->set_enabled(false);
    press_on(*piece(3));  // the ray passes through a switched-off volume
    EXPECT_FALSE(meal->selectedeatableobj);
    release();
    piece(3)->get_component<Collider>()->set_enabled(true);

    // Switched on first, so that the check after the press shows the pick-up hiding it.
    meal->indicator->set_active(true);
    press_on(*piece(1));
    EXPECT_EQ(meal->selectedeatableobj.get(), piece(1));
    EXPECT_FALSE(meal->indicator->active_self());
    EXPECT_EQ(look->get_source(0).source.get(), piece(1));
    EXPECT_EQ(look->get_source(0).weight, 1);
    // The pick-up keeps the place the piece was taken from, which is where a put-back returns it.
    EXPECT_EQ(meal->tempeatableobjpos, piece(1)->position());
    // Of the 24 pieces on the three dishes only the held one keeps its volume.
    for (int d = 0; d < 3; ++d)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(piece(i, d)->get_component<Collider>()->enabled(), d == 0 && i == 1) << d << "/" << i;
}

TEST_F(MealTest, EnteringTheMouthPulsesOnceAndOpensItOverTwentyOneFramesTheTeethStoppingAtEighty) {
    build();
    open();
    Object* p = piece(0);
    press_on(*p);
    // Counted after the press, so a pulse from the pick-up itself is not mistaken for the one at
    // the mouth.
    size_t soft = count_haptics("soft");
    p->set_position(kMouth);
    while (!meal->oclosetomouth) frame();
    EXPECT_EQ(count_haptics("soft"), soft + 1);
    // The first sample belongs to the frame that set oclosetomouth and is still 0. With the 22
    // frames that follow there are 23 samples.
    std::vector<float> opened{mouth_weight()};
    for (int i = 0; i < 22; ++i) {
        frame();
        opened.push_back(mouth_weight());
        EXPECT_EQ(lips->get_blend_shape_weight(0), opened.back());
    }
    std::vector<float> expected;
    // From 0 to 100 in steps of 5 there are 21 values; the two extra entries of 100 check that the
    // weight holds once the ramp has ended.
    for (int v = 0; v <= 100; v += 5) expected.push_back(static_cast<float>(v));
    expected.insert(expected.end(), {100, 100});  // the ramp is over
    EXPECT_EQ(opened, expected);
    EXPECT_EQ(teeth->get_blend_shape_weight(0), 80);

    p->set_position({0, 0.3f, 0});  // out again
    while (meal->oclosetomouth) frame();
    run(0.4);
    EXPECT_EQ(mouth_weight(), 0);
    EXPECT_EQ(teeth->get_blend_shape_weight(0), 0);
}

TEST_F(MealTest, APieceDroppedWhileSheChewsIsPutBackBecauseTheMouthIsClosedToIt) {
    build();
    open();
    bite(piece(0));
    run(0.5);  // chewing: the mouth trigger is off
    Object* p = piece(1);
    Vec3 home = p->position();
    press_on(*p);
    p->set_position(kMouth);
    run(0.1);
    EXPECT_FALSE(meal->oclosetomouth);
    release();
    run(0.7);
    // The one bite counted is that of piece 0; the dropped piece adds nothing.
    EXPECT_EQ(meal->eatingcount, 1);
    EXPECT_TRUE(p->active_self());
    EXPECT_LT(distance(p->position(), home), 1e-4f);
}

// The quick grab: the next piece is picked up during the 0.4 s swallow of the last bite and let go
// after it, at her lips (the mouth trigger is off while she chews) or away from them.
TEST_F(MealTest, APiecePickedUpDuringTheSwallowAndLetGoAfterItGoesHomeAndCanBeEatenNext) {
    // The two cases use different pieces, because the bitten and next pieces of the first are
    // eaten and inactive by the time the second starts.
    struct Case {
        const char* what;
        int bitten, next, other;
        Vec3 held_at;
    } cases[] = {{"let go at her lips", 0, 1, 2, kMouth}, {"let go away from her", 3, 4, 5, {0.6f, 0.8f, 0.3f}}};
    build();
    open();
    meal->incfator = 0.1f;  // no refusal gets in the way
    int bites = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Object* next = piece(c.next);
        Vec3 home = next->position();
        bite(piece(c.bitten));
        // The press comes 0.1 s into the 0.4 s swallow. The further 0.5 s below brings the time to
        // 0.6 s, so the bite completes while the next piece is in hand.
        run(0.1);
        press_on(*next);
        ASSERT_EQ(meal->selectedeatableobj.get(), next);
        next->set_position(c.held_at);
        run(0.5);  // past the swallow: the bite is complete, the chewing goes on
        EXPECT_FALSE(piece(c.bitten)->active_self());
        EXPECT_EQ(meal->selectedeatableobj.get(), next) << "the bite's completion dropped the piece in hand";
        release();
        run(0.6);
        EXPECT_LT(distance(next->position(), home), 1e-4f);
        // Pieces eaten so far have indices no higher than the bitten one, so the loop starts above
        // it.
        for (int i = c.bitten + 1; i < 8; ++i) EXPECT_TRUE(piece(i)->get_component<Collider>()->enabled()) << i;

        // Another piece's put-back must not send this one to where it was let go.
        press_on(*piece(c.other));
        release();
        run(0.7);
        press_on(*next);
        release();
        run(0.7);
        EXPECT_LT(distance(next->position(), home), 1e-4f);

        run(1.5);  // the chewing is over and the mouth takes food again
        bite(next);
        run(0.5);
        // Both the bitten and the next piece are eaten in each case, so the count reaches 2 and
        // then 4.
        bites += 2;
        EXPECT_EQ(meal->eatingcount, bites);
        EXPECT_FALSE(next->active_self());
        // The chewing has to end here, or the mouth would not take the first bite of the next
        // case.
        run(2);
    }
}

TEST_F(MealTest, APieceInsideTheMouthTriggerCanStillBePickedUpBecauseThePickUpRayPassesThroughTriggers) {
    build();
    open();
    Object* p = piece(4);
    // Pieces are seen along +z, so this offset places the small piece behind the mouth point,
    // where a ray stopped by the trigger would miss it.
    p->set_position(kMouth + Vec3{0, 0, 0.1f});
    p->set_local_scale({0.05f, 0.05f, 0.05f});
    run(0.1);
    press_on(*p);
    EXPECT_EQ(meal->selectedeatableobj.get(), p);
}

TEST_F(MealTest, ReleasingTheHeldPieceWhileAnotherSitsInTheMouthPutsTheHeldOneBackAndEatsNothing) {
    build();
    open();
    Object* stray = piece(5);
    stray->set_position(kMouth);
    run(0.1);
    ASSERT_TRUE(meal->oclosetomouth);
    Object* held = piece(2);
    Vec3 home = held->position();
    // The flag oclosetomouth is already true because of the stray piece, so the release has to
    // look at which piece is in the mouth and not at the flag alone.
    press_on(*held);
    release();
    run(0.7);
    EXPECT_EQ(meal->eatingcount, 0);
    EXPECT_TRUE(stray->active_self());
    EXPECT_LT(distance(held->position(), home), 1e-4f);
}
