// The nail-decal station: its labels and level on a fresh or used store, the decal shapes, the
// pencil's arrival and hand-over to the drag, the coin claim and the next level.
#include <climits>

#include "../engine/near.hpp"
#include "engine/camera.hpp"
#include "engine/components.hpp"
#include "engine/drag_move.hpp"
#include "engine/tween_animation.hpp"
#include "engine/ui.hpp"
#include "fixture.hpp"
#include "game/stations/nail_station.hpp"

using namespace morsel;
using namespace morsel::game;
using morsel::game::testing::GameTest;

namespace {

// Builds the station's objects into the world; also serves as the scene source for "nailRoom".
struct Station {
    NailStation* m = nullptr;
    Object *shape, *nail, *holder, *pencil, *indicator, *camera;
    // These start inactive and without a material, so a stamp shows up in two ways: the nail
    // becomes active and takes the decal's material.
    std::vector<Object*> nails;
    Image* task = nullptr;

    explicit Station(World& w) {
        camera = w.create_object("Main Camera");
        camera->set_tag("MainCamera");
        camera->add_component<Camera>();
        Object* o = w.create_object("station");
        o->set_active(false);  // fields first, then created, as content does
        m = o->add_component<NailStation>();
        for (const char* c : {"plain", "stars", "hearts"})
            m->decalematerial.push_back(std::make_shared<Material>(Material{.name = c, .color = {}}));
        shape = w.create_object("shape");
        shape->add_component<MeshRenderer>();
        Object* finger = w.create_object("finger");
        Object* tip = w.create_object("tip", finger);
        // The station is handed only the finger, so the nail has to be found from there. Creating
        // skin first keeps nail from being the tip's only or first child, and a lookup that picks
        // the wrong child would show up in the tests.
        w.create_object("skin", tip);
        nail = w.create_object("nail", tip);
        nail->add_component<MeshRenderer>();
        m->finger = finger->ref();
        for (int i = 0; i < 2; ++i) {
            Object* n = w.create_object("handnail" + std::to_string(i));
            n->set_active(false);
            n->add_component<MeshRenderer>();
            nails.push_back(n);
            m->handnails.push_back(n->ref());
        }
        holder = w.create_object("pencilholder");
        // Dragging starts off, so the pencil test can tell that it was the station that turned it
        // on, and when.
        holder->add_component<DragToMove>()->set_enabled(false);
        pencil = w.create_object("pencil", holder);
        pencil->set_active(false);
        m->pencil = pencil->ref();
        indicator = w.create_object("decaleindicator");
        m->decaleindicator = indicator->ref();
        Object* t = w.create_object("task0");
        task = t->add_component<Image>();
        m->tasksprites.push_back(Ref<Image>(task));
        m->replaceablesprite = std::make_shared<Sprite>(Sprite{.name = "tick", .color = {}});
        Object* coin = w.create_object("currencyimage");
        auto* a = coin->add_component<TweenAnimation>();
        // Without autoplay the tween is idle until a claim starts it, so playing() right after a
        // claim proves the claim did it.
        a->autoplay = false;
        a->property = "scale";
        a->end_vec = {1.3f, 1.3f, 1.3f};
        a->duration = 0.2f;
        m->currencyimage = coin->ref();
        Object* amount = w.create_object("amounttext");
        m->amounttext = Ref<RichText>(amount->add_component<RichText>());
        Object* level = w.create_object("leveltext");
        m->leveltext = Ref<RichText>(level->add_component<RichText>());
        // Activation must stay last. The level test reads both labels straight after construction,
        // with no frame between, so this call already has to fill them, and for that every
        // reference above must be set.
        o->set_active(true);
    }
    std::string amount() const { return m->amounttext->text; }
    std::string level() const { return m->leveltext->text; }
    // A renderer with no material reads as "none", which is how the tests see that nothing was
    // stamped.
    static std::string material_of(const Object* o) {
        auto* r = o->get_component<MeshRenderer>();
        return r->material() ? r->material()->name : "none";
    }
};

class NailSource : public SceneSource {
public:
    // Assigning the new Station frees only the old struct of pointers, since the objects belong to
    // the world. Pointers taken from an earlier station are stale after a reload, so go through
    // src.station again each time.
    bool build_scene(World& w, const std::string& name) override {
        if (name != "nailRoom") return false;
        ++loads;
        station = std::make_unique<Station>(w);
        return true;
    }
    Object* build_template(World&, const std::string&) override { return nullptr; }
    int loads = 0;
    std::unique_ptr<Station> station;
};

}  // namespace

TEST_F(GameTest, TheStationStartsTheLevelAtOneOnAFreshStoreAndShowsTheStoredNumbersOtherwise) {
    struct Case {
        int level;
        int coins;
        std::string level_label;
        int level_after;
    } cases[] = {{0, 0, ":1", 1}, {4, 7, ":4", 4}, {-2, 0, ":-2", -2}};
    // A stored level of 0 counts as a fresh store: it is shown as 1 and written back as 1. Other
    // values are shown and kept as they are, even -2, so only 0 is replaced.
    for (auto& c : cases) {
        SCOPED_TRACE(c.level);
        prefs().set_int("levelcounter", c.level);
        prefs().set_int("totalcoin", c.coins);
        Station s(world);
        EXPECT_EQ(s.level(), c.level_label);
        EXPECT_EQ(s.amount(), std::to_string(c.coins));
        EXPECT_EQ(prefs().get_int("levelcounter"), c.level_after);
        EXPECT_TRUE(NailStation::instance(world));
        // The removal takes effect in the frame that follows. Without it the next case would build
        // its station while this one is still the world's instance.
        world.destroy(&s.m->object());
        frame();
    }
}

TEST_F(GameTest, AClaimTriplesTheCoinsEachTimeAndPlaysTheCoinPictureStoppingAtTheIntegerBound) {
    prefs().set_int("totalcoin", 5);
    Station s(world);
    frame();
    s.m->claimRewardCoin();
    EXPECT_EQ(prefs().get_int("totalcoin"), 15);
    EXPECT_EQ(s.amount(), "15");
    EXPECT_TRUE(s.m->currencyimage->get_component<TweenAnimation>()->playing());
    // Half a second outlasts the 0.2 s tween, so the second claim comes after the first pulse has
    // had time to end.
    run(0.5);
    s.m->claimRewardCoin();
    EXPECT_EQ(prefs().get_int("totalcoin"), 45);
    EXPECT_EQ(s.amount(), "45");

    // INT_MAX / 2 is 1073741823, and three times that is 3221225469, past INT_MAX at 2147483647.
    // The claim must therefore stop at INT_MAX instead of storing the product.
    prefs().set_int("totalcoin", INT_MAX / 2);
    s.m->claimRewardCoin();
    EXPECT_EQ(prefs().get_int("totalcoin"), INT_MAX) << "never wraps into a negative amount";
}

TEST_F(GameTest, NextLevelReloadsTheNailRoomWithTheLevelOneHigherStoppingAtTheBound) {
    NailSource src;
    world.set_scene_source(&src);
    ASSERT_TRUE(world.load_scene_now("nailRoom"));
    EXPECT_EQ(src.station->level(), ":1");
    // Whatever its name says, this call loads nailRoom again. The new level is stored at once,
    // which is why it can be checked before the frame, while the scene itself is replaced during
    // that frame.
    src.station->m->loadMainMenuScene();
    EXPECT_EQ(prefs().get_int("levelcounter"), 2);
    frame();
    EXPECT_EQ(src.loads, 2);
    EXPECT_EQ(world.scene_name(), "nailRoom");
    EXPECT_EQ(src.station->level(), ":2");
    EXPECT_EQ(NailStation::instance(world), src.station->m) << "the old scene's instance is gone";

    // One more than INT_MAX would overflow, so the stored level has to stay where it is.
    prefs().set_int("levelcounter", INT_MAX);
    src.station->m->loadMainMenuScene();
    EXPECT_EQ(prefs().get_int("levelcounter"), INT_MAX);
    // The source is a local of this test, while the world belongs to the fixture and outlives it,
    // so the world must let go of the pointer first.
    world.set_scene_source(nullptr);
}

TEST_F(GameTest, ADecalStampsEveryNailAndTheShapeAndItsNameChoosesTheMoveAndTheNailsScale) {
    // The name, not the index, picks the row: "2" moves the shape, "3" to "5" move the nail, and
    // "0" only scales it. "1" and a name that is no number, such as "stars", leave position and
    // scale alone.
    struct Case {
        std::string texturename;
        float shape_y;  // the shape's local y afterwards (it starts at 0)
        Vec3 nail_at;   // the nail's local position afterwards
        float nail_scale;
    } cases[] = {
        {"0", 0, {0, 0, 0}, 1.126416f},
        {"1", 0, {0, 0, 0}, 1},
        {"2", 0.097f, {0, 0, 0}, 1.1319f},
        {"3", 0, {-0.035f, 0.116f, -0.033f}, 1.639783f},
        {"4", 0, {-0.002f, 0.06f, 0.004f}, 1.406f},
        {"5", 0, {0, 0.04f, 0}, 1.5124f},
        {"stars", 0, {0, 0, 0}, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.texturename);
        Station s(world);
        frame();
        // Index 1 picks the second material, "stars", in every case, so the material checks stay
        // the same while the name varies. The last case's name matches that material only by
        // coincidence of spelling.
        s.m->setDecale(1, s.shape->ref(), c.texturename);
        // The moves are read after 0.3 s, not straight after the call, so they may take a few
        // frames to finish.
        run(0.3);
        EXPECT_EQ(Station::material_of(s.shape), "stars");
        EXPECT_EQ(Station::material_of(s.nail), "stars");
        for (Object* n : s.nails) {
            EXPECT_TRUE(n->active_self());
            EXPECT_EQ(Station::material_of(n), "stars");
        }
        EXPECT_NEAR(s.shape->local_position().y, c.shape_y, 1e-5);
        morsel::test_support::expect_near(s.nail->local_position(), c.nail_at, 1e-5f);
        EXPECT_NEAR(s.nail->local_scale().x, c.nail_scale, 1e-5);
        EXPECT_NEAR(s.nail->local_scale().z, c.nail_scale, 1e-5);
        EXPECT_TRUE(trace.has_log("stars (Material) 1"));
        // All objects go, not just the station, because the next case creates a full set under the
        // same names.
        for (Object* o : world.roots()) world.destroy(o);
        frame();
    }
}

TEST_F(GameTest, ADecalIndexOutsideTheListIsSkippedWithAWarningAndChangesNothing) {
    Station s(world);
    frame();
    // The list holds three materials, so 3 is the first index past its end and -1 the first below
    // its start.
    for (int index : {3, -1}) {
        // The name "3" would move the nail and scale it to 1.639783. A scale still at 1 therefore
        // shows that the whole call was dropped, not only the material.
        s.m->setDecale(index, s.shape->ref(), "3");
        run(0.3);
        EXPECT_EQ(Station::material_of(s.shape), "none");
        EXPECT_FALSE(s.nails[0]->active_self());
        EXPECT_EQ(s.nail->local_scale(), (Vec3{1, 1, 1}));
    }
    EXPECT_NE(diagnostics.str().find("setDecale: no decal 3"), std::string::npos) << diagnostics.str();
    s.m->changeTaskSpriteMode(5);  // likewise for a task icon
    EXPECT_FALSE(s.task->sprite);
    // Index 0 is the only task icon, and it receives replaceablesprite, named "tick". This shows
    // that the refused index 5 did not stop later calls from working.
    s.m->changeTaskSpriteMode(0);
    EXPECT_EQ(s.task->sprite->name, "tick");
}

TEST_F(GameTest, ThePencilFliesInThenTheCameraMovesAndOnlyThenCanThePencilBeDragged) {
    Station s(world);
    frame();
    auto* drag = s.holder->get_component<DragToMove>();
    // The steps run one after another: the pencil has arrived by 0.55 s, the camera has reached
    // its place by 1.55 s and its angle by 2.1 s. Only then is dragging enabled, so changing one
    // duration shifts each later check.
    s.m->activePencil();
    EXPECT_TRUE(s.pencil->active_self());
    run(0.55);
    morsel::test_support::expect_near(s.holder->local_position(), {1.128631f, 1.96f, 1.710101f});
    // The rotations are compared by where they send the forward axis, because a quaternion and its
    // negative describe the same turn and would differ when compared number by number.
    morsel::test_support::expect_near(s.holder->local_rotation().rotate({0, 0, 1}),
                                      Quat::euler({-36.835f, 71.66f, -35.427f}).rotate({0, 0, 1}));
    EXPECT_FALSE(drag->enabled());
    run(1.0);
    morsel::test_support::expect_near(s.camera->local_position(), {1.53f, 3.1f, 1.77f});
    EXPECT_FALSE(drag->enabled()) << "the view is still turning";
    run(0.55);
    morsel::test_support::expect_near(s.camera->local_rotation().rotate({0, 0, 1}),
                                      Quat::euler({71.855f, 268.52f, 21.986f}).rotate({0, 0, 1}));
    EXPECT_TRUE(drag->enabled());
}

TEST_F(GameTest, TheFirstPressHidesTheDecalHintOnlyWhileAStampIsAwaited) {
    Station s(world);
    frame();
    // A full press and release while shouldmakestump is still false must leave the hint alone and
    // must not be remembered for later.
    world.input().press(10, 10);
    world.input().release(10, 10);
    frame();
    EXPECT_TRUE(s.indicator->active_self()) << "no stamp awaited yet";
    s.m->shouldmakestump = true;
    frame();
    EXPECT_TRUE(s.indicator->active_self()) << "waits for a press";
    // This press is the first one made while a stamp is awaited. It hides the hint and clears the
    // flag, so one press uses up the wait.
    world.input().press(10, 10);
    frame();
    EXPECT_FALSE(s.indicator->active_self());
    EXPECT_FALSE(s.m->shouldmakestump);
}
