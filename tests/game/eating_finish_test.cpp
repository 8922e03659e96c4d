// The end of the meal (the check, the finish button, the closing show, the bursts, the letters and
// the next scene) and the calm bubbles.
#include <algorithm>

#include "eating_fixture.hpp"
#include "engine/content/content_source.hpp"
#include "engine/lifetime.hpp"

using namespace morsel;
using namespace morsel::game;
using morsel::game::testing::GameTest;
using morsel::game::testing::MealTest;

namespace {

// Leaves only the first piece of dish `dish` on the plate.
void keep_one_piece(EatingController& meal, int dish) {
    // The pieces of the three dishes lie in one flat list, eight to a dish, so dish 1 owns indices
    // 8 to 15 and this hides 9 to 15, leaving 8.
    for (size_t i = 1; i < 8; ++i) meal.eatablepieces[static_cast<size_t>(dish) * 8 + i]->set_active(false);
}

}  // namespace

TEST_F(MealTest, EatingTheLastPieceEndsTheMealOnceWithTwoBurstsTheLettersAndTheCookingScene) {
    build(20);
    open(1);
    keep_one_piece(*meal, 1);
    bite(piece(0, 1));
    // Counted after the bite, so that haptics played up to here do not mix with those of the
    // closing show.
    size_t soft_before = count_haptics("soft");
    // The check at the bite completion still sees the piece; the one after the chewing ends it.
    run(0.45);
    EXPECT_FALSE(meal->isfinish);
    while (meal->shouldblendplay) frame();
    // The later checkpoints are offsets from this frame, the first one on which the chewing is
    // seen to be over.
    double chew_end = clock();
    EXPECT_TRUE(meal->isfinish);
    EXPECT_FALSE(meal->fillbar->object().active_self());
    EXPECT_TRUE(meal->fillbar->object().parent()->parent()->active_self());  // the panel goes later
    EXPECT_FALSE(meal->inccapacitybutton->active_self());
    EXPECT_FALSE(meal->incspeedbutton->active_self());
    EXPECT_FALSE(meal->incomebutton->active_self());
    EXPECT_TRUE(final_anim->playing());

    // Stops shortly before the first burst, when the camera and hands have settled but no new soft
    // haptic may have played.
    run_until(chew_end + 0.95);
    EXPECT_EQ(count_haptics("soft"), soft_before);
    Vec3 cam = camera->local_position();
    EXPECT_NEAR(cam.x, 0.41f, 1e-3f);
    EXPECT_NEAR(cam.y, 2.85f, 1e-3f);
    EXPECT_NEAR(cam.z, -9.05f, 1e-3f);
    EXPECT_NEAR(camera->local_euler_angles().y, 356.2745f, 0.01f);
    // The hands met (the clapping itself moves them along x only).
    EXPECT_NEAR(meal->clappinghands->child(0)->local_position().y, 0.016f, 1e-4f);
    EXPECT_NEAR(meal->clappinghands->child(1)->local_position().z, 0.037f, 1e-4f);
    EXPECT_TRUE(meal->clappinghands->child(0)->get_component<TweenAnimation>()->playing());
    run_until(chew_end + 1.2);
    // A burst adds five soft haptics: five are in by 1.2 s, and the second burst brings the total
    // to ten by 1.95 s.
    EXPECT_EQ(count_haptics("soft"), soft_before + 5);
    EXPECT_TRUE(meal->confetti->active_self());
    EXPECT_TRUE(meal->fillbar->object().parent()->parent()->active_self());
    run_until(chew_end + 1.65);
    EXPECT_FALSE(meal->fillbar->object().parent()->parent()->active_self());
    EXPECT_FALSE(meal->finishbutton->active_self());
    run_until(chew_end + 1.95);
    EXPECT_EQ(count_haptics("soft"), soft_before + 10);

    // The letters, one per 0.04 s (at whole frames), then the scene 0.2 s after the last.
    std::vector<double> shown(20, -1);
    // A negative time means "not seen yet", here and in `shown`, so the first frame that matches
    // is the one kept.
    double voice = -1;
    while (loads.loads.empty() && clock() < chew_end + 5) {
        frame();
        if (!loads.loads.empty()) break;
        if (voice < 0 && plays("voiceover") == 1) voice = clock();
        for (size_t i = 0; i < 20; ++i)
            if (shown[i] < 0 && meal->alphabats[i]->active_self()) shown[i] = clock();
    }
    double loaded = clock();
    ASSERT_EQ(loads.loads, std::vector<std::string>{"Meat"});
    // The steps add up to about 2.07 s after the chewing; the tolerance is three frames of 1/60 s.
    EXPECT_NEAR(voice, chew_end + 1.0 + 0.5 + 0.2 + 0.2 + 10.0 / 60, 0.05);
    // Exact equality is right here: both times come from the same clock reading if the first
    // letter appears on the frame the voice-over starts.
    EXPECT_EQ(shown[0], voice);
    for (size_t i = 1; i < 20; ++i) {
        // A letter can only appear on a whole frame, so 0.04 s (2.4 frames) may stretch by up to
        // one frame, which the upper bound below allows.
        EXPECT_GE(shown[i] - shown[i - 1], 0.04 - 1e-6) << i;
        EXPECT_LE(shown[i] - shown[i - 1], 0.04 + 1.0 / 60 + 1e-6) << i;
    }
    // The last letter's own 0.04 s step comes before the 0.2 s pause, hence 0.24; two waits in a
    // row may each overrun by a frame.
    EXPECT_GE(loaded - shown[19], 0.24 - 1e-6);
    EXPECT_LE(loaded - shown[19], 0.24 + 2.0 / 60 + 1e-6);
}

TEST_F(MealTest, TheMealEndLoadsTheCookingSceneNamedByLevelcounterAndNothingForOtherValues) {
    struct Case {
        int levelcounter;
        std::vector<std::string> loads;
    } cases[] = {{0, {"SandWhich"}}, {1, {"Meat"}}, {2, {"kitchen scene"}}, {3, {}}, {-1, {}}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.levelcounter);
        loads.loads.clear();
        // The roots are copied first, so the loop does not walk the world's own list while
        // destroying its objects.
        for (auto* r : std::vector<Object*>(world.roots().begin(), world.roots().end())) world.destroy(r);
        frame();
        build(3);
        open(c.levelcounter);
        // Values outside 0 to 2 are played with the pieces of dish 0. Used as an index, -1 would
        // wrap to a huge number and miss the list.
        int dish = c.levelcounter >= 0 && c.levelcounter <= 2 ? c.levelcounter : 0;
        keep_one_piece(*meal, dish);
        bite(piece(0, dish));
        // Gives up after 480 frames, about 8 s. The cases that expect no load use all of them, so
        // an empty list means none came in that time.
        for (int i = 0; i < 60 * 8 && loads.loads.empty(); ++i) frame();
        EXPECT_EQ(loads.loads, c.loads);
    }
}

TEST_F(MealTest, TheFinishButtonWithPiecesLeftEndsTheMealOnceAndTheLipChewingStartsNoSecondEnd) {
    build(5);
    open(7);  // no cooking scene, so the closing screen stays and the lip chewing can end
    bite(piece(0));
    run(2.0);
    // The fixture builds this button hidden, so it is shown first; otherwise the check that the
    // call hides it would pass without proving anything.
    meal->finishbutton->set_active(true);
    size_t soft_before = count_haptics("soft");
    meal->callFinishEating();
    EXPECT_FALSE(meal->finishbutton->active_self());
    EXPECT_FALSE(meal->fillbar->object().active_self());
    EXPECT_FALSE(meal->fillbar->object().parent()->parent()->active_self());
    run(0.6);
    EXPECT_EQ(plays("voiceover"), 1);
    EXPECT_TRUE(meal->shouldblendplay);
    EXPECT_EQ(meal->lipsfliplimitt, 8);
    while (meal->shouldblendplay) frame();
    // Long enough after the chewing for a second closing show to reveal itself by another
    // voice-over or more haptics.
    run(3.0);
    EXPECT_FALSE(meal->isfinish);
    EXPECT_EQ(plays("voiceover"), 1);
    // One burst of five, against the ten haptics of a meal ended by its last piece.
    EXPECT_EQ(count_haptics("soft"), soft_before + 5);
    // Starts at 1 because piece 0 is the one that was bitten.
    for (int i = 1; i < 8; ++i) EXPECT_TRUE(piece(i)->active_self());
    EXPECT_TRUE(loads.loads.empty());
}

TEST_F(MealTest, WithNoLettersTheMealStillMovesOnTwoTenthsAfterTheVoiceOver) {
    build(0);
    open(0);
    meal->callFinishEating();
    double voice = -1;
    while (loads.loads.empty() && clock() < 3) {
        frame();
        if (!loads.loads.empty()) break;
        if (voice < 0 && plays("voiceover") == 1) voice = clock();
    }
    ASSERT_EQ(loads.loads, std::vector<std::string>{"SandWhich"});
    // If the voice-over had never been seen, `voice` would still be -1 and the difference would
    // exceed 1 s, failing the upper bound below.
    EXPECT_GE(clock() - voice, 0.2 - 1e-6);
    EXPECT_LE(clock() - voice, 0.2 + 2.0 / 60 + 1e-6);
}

TEST_F(MealTest, ValidationWarnsAboutAnEmptyLetterListAndAFaceWithoutTheMouthShape) {
    build(0);
    // Replaces the fixture's 50-shape face mesh, the object behind `eatanim1`. The view is never
    // opened, as the checks are called directly on the component.
    face->mesh = std::make_shared<Mesh>();  // no blend shapes
    std::vector<std::string> warnings;
    for (auto& check : registry().of<EatingController>()->checks) check(*meal, warnings);
    auto mentions = [&](const std::string& word) {
        return std::any_of(warnings.begin(), warnings.end(),
                           [&](auto& w) { return w.find(word) != std::string::npos; });
    };
    EXPECT_TRUE(mentions("alphabats"));
    EXPECT_TRUE(mentions("eatanim1"));
    EXPECT_FALSE(mentions("selectedplateshape"));  // the stand-in decoration offers one
}

namespace {

class BubbleTest : public GameTest {
protected:
    BubbleTest() {
        Object* holder = world.create_object("calmness");
        bubbles = holder->add_component<CalmnessCartoonInstantiateController>();
        bubbles->calmnesscartoonprefab = world.create_prototype("bubble")->ref();
        world.create_object("StretchedBillboards")->set_position({1, 2, 3});
        canvas = world.create_object("particlecanvas");
        // The canvas is off the origin on purpose: a bubble given {1, 2, 3} as a local position
        // would end up at x 1.5 and fail the position check.
        canvas->set_position({0.5f, 0, 0});
        frame();
    }
    size_t bubble_count() const {
        size_t n = 0;
        // Counts by name, and relies on the walk not reaching the prototype, which is also called
        // "bubble".
        world.for_each_object([&](Object& o) { n += o.name() == "bubble"; }, false);
        return n;
    }
    CalmnessCartoonInstantiateController* bubbles = nullptr;
    Object* canvas = nullptr;
};

}  // namespace

TEST_F(BubbleTest, HoldingTwoAndAHalfSecondsMakesOneBubbleAtTheBillboardsUnderTheCanvasAndPaysTwo) {
    world.input().press(100, 100);
    // Past the first 2 s interval but well short of the second at 4 s, so exactly one bubble is
    // due.
    run(2.5);
    world.input().release(100, 100);
    frame();
    ASSERT_EQ(bubble_count(), 1u);
    Object* b = canvas->child(0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->name(), "bubble");
    EXPECT_LT(distance(b->position(), {1, 2, 3}), 1e-5f);
    EXPECT_EQ(prefs().get_int("coin"), 2);
}

TEST_F(BubbleTest, FiveOneStepTapsMakeNoBubbleAndTheTimerWaitsWhileThePointerIsUp) {
    for (int i = 0; i < 5; ++i) {
        world.input().press(100, 100);
        frame();
        world.input().release(100, 100);
        frame();
    }
    // Five one-frame presses hold for under a tenth of a second. The value is then compared
    // exactly, since a waiting timer must not change at all.
    float left = bubbles->time;
    run(1.0);
    EXPECT_EQ(bubbles->time, left);
    EXPECT_EQ(bubble_count(), 0u);
    EXPECT_EQ(prefs().get_int("coin"), 0);
}

TEST_F(BubbleTest, ALongHoldKeepsOnlyTheBubblesStillRisingAsTheShippedBubbleGoesOnceRisen) {
    // The shipped template, as the eat view makes it.
    ContentSource content(std::string(MORSEL_TEST_DATA) + "/../content");
    ContentProblems problems;
    Object* shipped = content.build_template_into(world, "calmnessbubble", problems);
    ASSERT_NE(shipped, nullptr) << (problems.errors.empty() ? "" : problems.errors[0].to_string());
    Lifetime* life = shipped->get_component<Lifetime>();
    ASSERT_NE(life, nullptr) << "nothing would remove the bubble";
    world.destroy(shipped);

    // Only the shipped lifetime is carried over to the test's prototype, so `bubble_count` can
    // still find the copies by name.
    bubbles->calmnesscartoonprefab->add_component<Lifetime>()->seconds = life->seconds;
    world.input().press(100, 100);
    size_t most = 0;
    for (int s = 0; s < 120; ++s) {
        run(1.0);
        // Sampled after each second and kept as a maximum, since a count at the end alone would
        // miss an earlier pile-up.
        most = std::max(most, bubble_count());
    }
    world.input().release(100, 100);
    // 120 s of holding at one bubble per 2 s and two coins each gives about 120 coins; more than
    // 100 leaves some slack.
    EXPECT_GT(prefs().get_int("coin"), 100) << "a bubble every 2 s of holding, over fifty in all";
    EXPECT_LE(most, 2u) << "one every 2 s, each gone after " << life->seconds << " s";
}
