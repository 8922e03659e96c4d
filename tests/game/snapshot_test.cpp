// The snapshot room: the day's dish and the day advance on the shipped scene, the shirt of the
// day, the photo and its share panel, the stars, and the room's answers to a missing loading panel
// and to a photo that comes back too late.
#include <filesystem>

#include "engine/camera.hpp"
#include "engine/components.hpp"
#include "engine/content/content_source.hpp"
#include "engine/content/validate.hpp"
#include "engine/ui.hpp"
#include "fixture.hpp"
#include "game/flow/packing_script.hpp"
#include "game/flow/photo_capture.hpp"
#include "game/flow/snapshot_room_controller.hpp"

using namespace morsel;
using namespace morsel::game;
using morsel::game::testing::GameTest;
namespace fs = std::filesystem;

namespace {

const fs::path kContent = fs::path(MORSEL_TEST_DATA) / "../content";

// Only the screen size is replaced; the rest stays as shipped, so a difference between runs can
// come from the size alone.
ProjectSettings settings_with_screen(int w, int h) {
    ProjectSettings s = ContentSource(kContent).settings();
    s.screen_width = w;
    s.screen_height = h;
    return s;
}

class RoomTest : public GameTest {
protected:
    // No scene is loaded here, because the room reads the store as it starts. Each test first sets
    // its values and then loads "Room"; values set later would come too late for the dish and the
    // shirt.
    explicit RoomTest(ProjectSettings s = ContentSource(kContent).settings()) : GameTest(std::move(s)) {
        world.set_scene_source(&content);
    }
    bool active(const char* name) {
        Object* o = world.find_any(name);
        return o && o->active_in_hierarchy();
    }
    SnapshotRoomController& room() { return *world.find("girl")->get_component<SnapshotRoomController>(); }
    MaterialRef shirt() { return world.find_any("girlshirt")->get_component<MeshRenderer>()->material(); }
    // The next button as the player presses it, with every binding it carries.
    void press_next() {
        Object* b = world.find("NextButtonn");
        ASSERT_NE(b, nullptr);
        // The bindings are invoked directly, without a pointer or a check that the button can be
        // pressed. Tests that care whether the player could press it check that it is active
        // first.
        for (auto& bind : b->get_component<Button>()->on_click) invoke_binding(world, bind);
    }

    ContentSource content{kContent};
};

}  // namespace

TEST_F(RoomTest, TheDayOfLevelcounterIsShownAndNextMovesTheDayOn) {
    struct Case {
        int levelcounter;
        const char* shown;  // nullptr: no dish
        int after;
    };
    // The three dishes go round: 0 to 1, 1 to 2, and 2 back to 0. A number no dish has, such as 5,
    // shows none and also goes back to 0, so the next visit has a dish again.
    const Case cases[] = {{0, "sandwich", 1}, {1, "meat", 2}, {2, "cheese", 0}, {5, nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levelcounter);
        prefs().set_int("levelcounter", c.levelcounter);
        prefs().set_int("days", 4);
        // The 9 is there to be overwritten: entering the room sets income to the value of days,
        // here 4.
        prefs().set_int("income", 9);
        ASSERT_TRUE(world.load_scene_now("Room"));
        frame();
        EXPECT_EQ(prefs().get_int("income"), 4);
        for (const char* dish : {"sandwich", "meat", "cheese"})
            EXPECT_EQ(active(dish), c.shown && std::string(dish) == c.shown) << dish;
        run(1.2);  // she has taken the dish by now
        Object* food = world.find("eatable");
        if (c.shown) {
            ASSERT_NE(food, nullptr);
            EXPECT_EQ(food->parent(), world.find("hand"));
            EXPECT_NEAR(distance(food->local_position(), world.find("handpivot")->local_position()), 0, 1e-5);
        } else {
            EXPECT_EQ(food, nullptr);
        }
        run(10);
        ASSERT_TRUE(active("NextButtonn")) << "the rest of the room works without a dish";
        press_next();
        EXPECT_EQ(prefs().get_int("levelcounter"), c.after);
        EXPECT_EQ(prefs().get_int("days"), 5);
        // With the loading panel in place the change of scene takes about three seconds, so the
        // name is checked only after 3.1 s.
        run(3.1);
        EXPECT_EQ(world.scene_name(), "decorationscene");
    }
}

TEST_F(RoomTest, ASecondPressOfNextInTheSameVisitDoesNotAdvanceTheDayTwice) {
    prefs().set_int("levelcounter", 0);
    prefs().set_int("girlsshirtmaterials", 2);
    ASSERT_TRUE(world.load_scene_now("Room"));
    run(11);
    // Counting the pulses from here shows that both presses really reached the button. The
    // unchanged day is then due to the second press being ignored, not to its getting lost.
    size_t soft = count_haptics("soft");
    press_next();
    frame();
    // One frame after the first press the room is still there, waiting for the scene change, so
    // this is a second press in the same visit.
    press_next();
    EXPECT_EQ(count_haptics("soft"), soft + 2) << "each press still gives its soft pulse";
    EXPECT_EQ(prefs().get_int("levelcounter"), 1);
    EXPECT_EQ(prefs().get_int("girlsshirtmaterials"), 3);
    EXPECT_EQ(prefs().get_int("days"), 1);
    size_t panels = 0;
    world.for_each_object([&](Object& o) { panels += o.name() == "LoadingCanvas"; });
    EXPECT_EQ(panels, 1u) << "one loading panel, so one interstitial";
}

TEST_F(RoomTest, TheLastShirtWrapsToTheFirstAndTheNextEatViewDressesHerInIt) {
    // Index 6 is the last shirt, so moving on stores 0 and not 7. The eat view in the next scene
    // reads the same key and must come out as shirt0.
    prefs().set_int("girlsshirtmaterials", 6);
    ASSERT_TRUE(world.load_scene_now("Room"));
    frame();
    EXPECT_EQ(shirt()->name, "shirt6");
    for (const char* sleeve : {"sleeveleft", "sleeveright"})
        EXPECT_EQ(world.find(sleeve)->get_component<MeshRenderer>()->material(), shirt());
    room().loadNextScene();
    EXPECT_EQ(prefs().get_int("girlsshirtmaterials"), 0);
    run(3.1);
    ASSERT_EQ(world.scene_name(), "decorationscene");
    // The view is inactive when the scene loads, so it needs find_any, and it dresses her only
    // once it is switched on.
    world.find_any("eatview")->set_active(true);  // as the decoration's hand-over does
    frame();
    EXPECT_EQ(world.find("girlbody")->get_component<MeshRenderer>()->material()->name, "shirt0");
}

TEST_F(RoomTest, AShirtIndexOutsideTheAuthoredListLeavesHerShirtAsAuthored) {
    prefs().set_int("girlsshirtmaterials", 40);
    ASSERT_TRUE(world.load_scene_now("Room"));
    frame();
    EXPECT_EQ(shirt()->name, "blue");
    EXPECT_NE(diagnostics.str().find("girlsshirtmaterials 40"), std::string::npos);
}

TEST_F(RoomTest, TheSharePanelComesATenthOfASecondAfterThePhotoNeverBefore) {
    ASSERT_TRUE(world.load_scene_now("Room"));
    double photo_at = -1, panel_at = -1;
    // The loop ends at the first frame with the panel, or after 480 frames, which is 8 s. The -1
    // start values mean "not seen yet", so a panel that never comes fails the assert below.
    for (int i = 0; i < 60 * 8 && panel_at < 0; ++i) {
        frame();
        bool shown = world.find("screenshot") && world.find("screenshot")->get_component<RawImage>()->texture;
        // The photo is noted before the panel is looked at. If both came in the same frame the
        // difference would be 0, and the check for a tenth of a second would still fail.
        if (shown && photo_at < 0) photo_at = world.time().game_time;
        if (active("instagramPanel")) {
            panel_at = world.time().game_time;
            EXPECT_GE(photo_at, 0) << "the share panel came before the photo";
        }
    }
    ASSERT_GE(panel_at, 0);
    // Both times are read once per frame, so the gap can be off by up to one frame.
    EXPECT_NEAR(panel_at - photo_at, 0.1, 1.0 / 60 + 1e-6);
    EXPECT_EQ(trace.count("photo"), 1u);
}

class RoomScreenTest : public RoomTest, public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
    // The parameter is already set while the fixture is being constructed, which lets it choose
    // the screen before the world exists.
    RoomScreenTest() : RoomTest(settings_with_screen(GetParam().first, GetParam().second)) {}
};

TEST_P(RoomScreenTest, ThePhotoIs822By1112WhateverTheScreen) {
    ASSERT_TRUE(world.load_scene_now("Room"));
    run(6);
    auto& tex = world.find("screenshot")->get_component<RawImage>()->texture;
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->width, 822);
    EXPECT_EQ(tex->height, 1112);
    bool traced = false;
    // All three parts must stand in the same line, so a size written by some other event does not
    // count.
    for (auto& l : trace.lines())
        traced |= l.find("\"event\":\"photo\"") != std::string::npos && l.find("\"width\":822") != std::string::npos &&
                  l.find("\"height\":1112") != std::string::npos;
    EXPECT_TRUE(traced);
}
// A tall screen, a smaller one of the same shape and a wide one: a photo size taken from the
// screen would differ in at least one of them.
INSTANTIATE_TEST_SUITE_P(Screens, RoomScreenTest,
                         ::testing::Values(std::pair{1080, 1920}, std::pair{720, 1280}, std::pair{1920, 1080}));

// A small room of its own: the star panel without the scene around it, visited once per seed.
TEST_F(GameTest, OverManySeededVisitsBothStarCountsComeAboutHalfEach) {
    int one = 0, three = 0;
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        // With a fixed seed per visit the outcome is the same on each run, so the limits at the
        // end cannot fail by chance.
        world.random().reseed(seed);
        Object* root = world.create_object("room");
        std::vector<Ref<Object>> stars;
        for (int i = 0; i < 3; ++i) {
            Object* s = world.create_object("star" + std::to_string(i), root);
            // Stars start at zero width and count as grown when x is exactly 1, so the growth has
            // to end on the full value and not just near it.
            s->set_local_scale({0, 0, 1});
            stars.push_back(s->ref());
        }
        Object* next = world.create_object("next", root);
        next->set_active(false);
        auto* p = world.create_object("packing", root)->add_component<PackingScript>();
        p->Stars = stars;
        p->next_button = next->ref();
        frame();
        p->takeScreenShot();
        run(7);
        ASSERT_TRUE(next->active_self()) << "seed " << seed;
        int grown = 0;
        for (auto& s : stars) grown += s->local_scale().x == 1.f;
        ASSERT_TRUE(grown == 1 || grown == 3) << "seed " << seed << ": " << grown;
        (grown == 1 ? one : three)++;
        world.destroy(root);
        frame();
    }
    // An even choice gives about 100 of each in 200 visits, with a standard deviation near 7. The
    // limit of 70 lies more than four of those away, yet a clearly lopsided choice falls below it.
    EXPECT_GT(one, 70);
    EXPECT_GT(three, 70);
}

TEST_F(GameTest, APhotoThatArrivesAfterItsRoomHasGoneIsDropped) {
    Object* cam = world.create_object("cam");
    cam->set_tag("MainCamera");
    // The camera sits on an object of its own, so destroying the room leaves it there to take the
    // picture.
    auto* camera = cam->add_component<Camera>();
    Object* display = world.create_object("display");
    display->set_active(false);
    Object* room = world.create_object("room");
    auto* md = room->add_component<PhotoCapture>();
    md->m_Camera = Ref<Camera>(camera);
    md->canvas = display->ref();
    frame();
    md->TakeScreenshot();
    Ref<PhotoCapture> handle(md);
    world.destroy(room);
    world.step(1.f / 60);  // the room goes at the end of this frame, before the capture is delivered
    ASSERT_FALSE(handle);
    run(0.5);
    // The photo was still taken, as its trace line shows, but with its room gone the display must
    // not be switched on.
    EXPECT_EQ(trace.count("photo"), 1u);
    EXPECT_FALSE(display->active_self());
}

// A content folder without the loading panel: the validator names the room that needs it, and at
// run time the room still leaves for the next day's decoration scene.
class NoLoadingPanelTest : public GameTest {
protected:
    NoLoadingPanelTest() : GameTest(ContentSource(kContent).settings()) {
        // The test works on a copy under the process id, so the shipped content stays untouched.
        // The panel is removed before the ContentSource is made, so the source sees the folder
        // without it from the start.
        dir = fs::temp_directory_path() / ("morsel_noloading_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::copy(kContent, dir, fs::copy_options::recursive);
        fs::remove(dir / "resources" / "LoadingCanvas.json");
        content = std::make_unique<ContentSource>(dir);
        world.set_scene_source(content.get());
    }
    ~NoLoadingPanelTest() override { fs::remove_all(dir); }
    fs::path dir;
    std::unique_ptr<ContentSource> content;
};

TEST_F(NoLoadingPanelTest, AMissingLoadingPanelFailsValidationAndTheRoomGoesStraightOn) {
    ContentReport report = validate_content(dir);
    ASSERT_FALSE(report.ok());
    // It is not enough that validation fails: one error must name the scene, the object, the
    // component and the missing panel. The report calls the component SSRoomController, not by its
    // C++ class name.
    bool named = false;
    for (auto& e : report.errors)
        named |= e.file == "scenes/Room.json" && e.object_path == "girl" && e.field == "SSRoomController" &&
                 e.message.find("LoadingCanvas") != std::string::npos;
    EXPECT_TRUE(named) << report.to_string();

    ASSERT_TRUE(world.load_scene_now("Room"));
    frame();
    world.find("girl")->get_component<SnapshotRoomController>()->loadNextScene();
    // A single frame is enough here, against the 3.1 s of the other tests, because there is no
    // panel to wait for. The day still moves on, and the missing panel is named in the
    // diagnostics.
    frame();
    EXPECT_EQ(world.scene_name(), "decorationscene");
    EXPECT_EQ(prefs().get_int("days"), 1);
    EXPECT_NE(diagnostics.str().find("LoadingCanvas"), std::string::npos);
}
