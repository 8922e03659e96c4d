// The reception on its shipped scene: the arrival timeline and its prompt, the tap on the menu
// card, what the order stores and shows, and the taps that must change nothing.
#include <filesystem>

#include "engine/camera.hpp"
#include "engine/components.hpp"
#include "engine/content/content_source.hpp"
#include "engine/physics.hpp"
#include "fixture.hpp"
#include "game/decoration/reception_controller.hpp"

using namespace morsel;
using namespace morsel::game;
using morsel::game::testing::GameTest;

namespace {

const std::filesystem::path kContent = std::filesystem::path(MORSEL_TEST_DATA) / "../content";

class ReceptionTest : public GameTest {
protected:
    // The base class is built before the content member exists, so the settings come from a
    // temporary ContentSource. The member is first used in the body, once it has been constructed.
    ReceptionTest() : GameTest(ContentSource(kContent).settings()) {
        world.set_scene_source(&content);
        // A constructor cannot use ASSERT, which returns from the function it stands in, so a
        // failed load is reported with EXPECT.
        EXPECT_TRUE(world.load_scene_now("Reception"));
    }

    // Presses and releases where the main camera sees `o`, as a finger would.
    void tap(const Object& o) {
        // The point is worked out from the camera's view at this moment, so during a camera turn
        // the same object is tapped at a different place on the screen.
        Vec3 s = Camera::main(world)->world_to_screen_point(o.position());
        tap_at(s.x, s.y);
    }
    void tap_at(float x, float y) {
        // Press and release each get a frame of their own, so a tap moves the game on by two
        // frames, which the timed tests must allow for.
        world.input().press(x, y);
        frame();
        world.input().release(x, y);
        frame();
    }
    Object& obj(const char* name) {
        Object* o = world.find_any(name);
        EXPECT_NE(o, nullptr) << name;
        return *o;
    }
    // A removed object and a hidden one both give false. Tests that need to tell them apart ask
    // find_any as well, which also finds inactive objects.
    bool active(const char* name) {
        Object* o = world.find_any(name);
        return o && o->active_in_hierarchy();
    }
    float gesture() { return obj("blendcharacter").get_component<SkinnedMeshRenderer>()->get_blend_shape_weight(0); }

    ContentSource content{kContent};
};

}  // namespace

TEST_F(ReceptionTest, ThePromptShowsFromSixSecondsUntilItIsRemovedAtNine) {
    // The checks stand on both sides of each change: 5.9 s and 6.1 s around the prompt's
    // appearance, 8.9 s and 9.1 s around its removal.
    run(5.9);
    EXPECT_FALSE(active("chooseorderimage"));
    run(0.2);
    EXPECT_TRUE(active("chooseorderimage"));
    run(2.8);
    EXPECT_TRUE(active("chooseorderimage"));
    run(0.2);
    EXPECT_EQ(world.find_any("chooseorderimage"), nullptr) << "removed 3 s after it was shown";
    EXPECT_EQ(prefs().get_string("scenename"), "");
}

TEST_F(ReceptionTest, AChoiceAtSevenSecondsHidesThePromptAtOnceAndItsRemovalStillComes) {
    run(7);
    ASSERT_TRUE(active("chooseorderimage"));
    tap(obj("itemsandwich"));
    EXPECT_FALSE(active("chooseorderimage"));
    EXPECT_NE(world.find_any("chooseorderimage"), nullptr);
    // The removal stays on its first schedule: 7 s, the tap and 2.1 s come to just past 9 s. The
    // choice only hides the prompt and does not destroy it.
    run(2.1);
    EXPECT_EQ(world.find_any("chooseorderimage"), nullptr);
}

TEST_F(ReceptionTest, AChoiceDuringTheArrivalKeepsThePromptAwayAfterwards) {
    // At 4.5 s the tap comes too early and must store nothing; at about 5.3 s the same tap counts.
    // The next check falls near 6.9 s, after the prompt's 6 s and before its removal at 9 s.
    run(4.5);
    tap(obj("itemcheese"));
    EXPECT_EQ(prefs().get_string("scenename"), "") << "the card is still inside the counter";
    run(0.8);  // the card is up; the camera is still turning down to it
    tap(obj("itemcheese"));
    ASSERT_EQ(prefs().get_string("scenename"), "kitchen scene") << "the ray reaches the item during the arrival";
    run(1.5);  // past the prompt's time, before its removal
    EXPECT_FALSE(active("chooseorderimage")) << "a prompt after the choice would ask for a second one";
    run(3);
    EXPECT_TRUE(active("cheeseorderimage"));
}

// Each dish: the value stored as its cooking scene spells it, the gesture over its marker, and its
// own picture, with the next button, only once the last camera turn is done.
TEST_F(ReceptionTest, EachDishStoresItsSceneNameActsTheOrderAndShowsOnlyItsPicture) {
    struct Case {
        const char* item;
        const char* stored;
        const char* marker;
        const char* picture;
    };
    const Case cases[] = {
        {"itemmeat", "Meat", "chblendposmeat", "meatorderimage"},
        {"itemsandwich", "SandWhich", "chblendpossandwich", "sandwichorderimage"},
        {"itemcheese", "kitchen scene", "chblendposcheese", "cheeseorderimage"},
    };
    const char* pictures[] = {"meatorderimage", "sandwichorderimage", "cheeseorderimage"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // A visit takes one order, so each dish needs a newly loaded scene. The store is not
        // cleared between them, but the three values differ, so one left from the case before
        // cannot pass.
        ASSERT_TRUE(world.load_scene_now("Reception"));
        run(6.5);
        tap(obj(c.item));
        EXPECT_EQ(prefs().get_string("scenename"), c.stored);
        EXPECT_TRUE(obj(c.item).child(0)->active_self()) << "the chosen mark";
        run(0.5);
        EXPECT_NEAR((obj("blendcharacter").local_position() - obj(c.marker).local_position()).length(), 0, 1e-4);
        float top = 0;
        // The weight is sampled in each frame because it rises and falls again within the loop. It
        // has to reach exactly 35 and come back to exactly 0.
        for (int i = 0; i < 200; ++i) {
            top = std::max(top, gesture());
            frame();
        }
        EXPECT_EQ(top, 35.f);
        EXPECT_EQ(gesture(), 0.f);
        // From the tap: a frame, the move, 72 gesture frames, two 1 s pauses, the 0.5 s turn.
        EXPECT_FALSE(active("nextbutton"));
        // The fixed steps make 3.7 s (72 frames at 60 a second are 1.2 s, plus 2 s and 0.5 s), and
        // the move comes on top. The check above falls about 3.85 s after the tap and the one
        // below 0.4 s later, so the end must lie between them.
        run(0.4);
        EXPECT_TRUE(active("nextbutton"));
        for (const char* p : pictures) EXPECT_EQ(active(p), std::string(p) == c.picture) << p;
        EXPECT_FALSE(active("menu"));
        EXPECT_FALSE(active("blendcharacter"));
        EXPECT_TRUE(active("character"));
        EXPECT_EQ(obj("character").get_component<Animator>()->current_state(), "idle");
    }
}

TEST_F(ReceptionTest, TapsOnNothingOrOnAnotherNameChangeNothing) {
    run(6.5);
    // The two raycasts prove what each tap meets, a collider with the wrong name and then nothing
    // at all. If the layout changes, the asserts fail here instead of letting the test pass for
    // another reason.
    Collider* hit = world.physics().raycast_screen(540, 1700);
    ASSERT_NE(hit, nullptr);
    ASSERT_EQ(hit->object().name(), "countertop") << "a volume the ray hits, under a name no dish has";
    tap_at(540, 1700);
    ASSERT_EQ(world.physics().raycast_screen(540, 100), nullptr);
    tap_at(540, 100);
    // This ends near 7.5 s, between the prompt's appearance at 6 s and its removal at 9 s, so it
    // must still be showing when no order was made.
    run(1);
    EXPECT_EQ(prefs().get_string("scenename"), "");
    EXPECT_TRUE(active("chooseorderimage"));
    EXPECT_FALSE(ReceptionController::instance(world)->ordered);
    for (const char* item : {"itemmeat", "itemsandwich", "itemcheese"}) EXPECT_FALSE(obj(item).child(0)->active_self());
}

TEST_F(ReceptionTest, ASecondTapAfterTheChoiceChangesNothingButALaterVisitOverwrites) {
    run(6.5);
    // A Ref turns false once its object is destroyed, so it can be asked after the reload, when a
    // plain pointer would dangle.
    Ref<ReceptionController> first(ReceptionController::instance(world));
    ASSERT_TRUE(first);
    tap(obj("itemmeat"));
    tap(obj("itemcheese"));
    // Five seconds is longer than a whole order takes, so a second order, had it been accepted,
    // would have shown its picture by now.
    run(5);
    EXPECT_EQ(prefs().get_string("scenename"), "Meat");
    EXPECT_FALSE(obj("itemcheese").child(0)->active_self());
    EXPECT_FALSE(active("cheeseorderimage"));

    ASSERT_TRUE(world.load_scene_now("Reception"));
    frame();
    EXPECT_FALSE(first) << "the old reception went with its scene";
    EXPECT_TRUE(ReceptionController::instance(world)) << "the new one took its place";
    run(6.5);
    tap(obj("itemsandwich"));
    EXPECT_EQ(prefs().get_string("scenename"), "SandWhich");
}
