// The decoration scene's room view, played frame by frame on the shipped content: choices, plating,
// piece taps, the hand-over, the rate prompt, refused indices and the content checks. The eat
// view's own behaviours are not exercised here.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>

#include "engine/camera.hpp"
#include "engine/components.hpp"
#include "engine/content/content_source.hpp"
#include "engine/content/validate.hpp"
#include "engine/physics.hpp"
#include "engine/ui.hpp"
#include "fixture.hpp"
#include "game/context.hpp"
#include "game/decoration/room_decoration_controller.hpp"

using namespace morsel;
using namespace morsel::game;
using morsel::game::testing::GameTest;

namespace {

// Plays the shipped decoration scene through its RoomDecorationController, partly by calling its
// methods and partly by presses at screen positions, then checks scene objects, sounds, haptics
// and logs. The constructor loads the scene once; calling load() again stands for the next visit,
// keeping the world and preferences but fetching rdc anew. A round runs from five section choices
// through plating and outer food to tapping the pieces, and to_tapping() takes a test to that last
// stage. The final test needs no scene: it runs the content validator on a small folder it writes
// itself.
class DecorationTest : public GameTest {
protected:
    DecorationTest() : content(MORSEL_SOURCE_CONTENT) {
        world.set_scene_source(&content);
        // Installed before the load, so sounds played at scene start are recorded too; tests
        // compare against an earlier count where that matters.
        world.on_audio_play = [this](AudioSource& a, const AudioClip&) { plays.push_back(a.object().name()); };
        load();
    }

    // Returns early if the scene fails to load, leaving rdc at its former value. Objects found
    // before a reload belong to the old scene and must be looked up again.
    void load() {
        ASSERT_TRUE(world.load_scene_now("decorationscene"))
            << (content.errors().empty() ? "" : content.errors()[0].to_string());
        frame();  // scene start
        rdc = world.find("roomdecoration")->get_component<RoomDecorationController>();
    }
    // Also finds inactive objects, which the tests need for opened locks and unchosen variants.
    Object* any(const char* name) { return world.find_any(name); }
    size_t played(std::string_view source) const { return std::count(plays.begin(), plays.end(), source); }

    // One choice per section, by the section's position in the row: glass, table, wall, decoration,
    // plate; `variant` picks the variant.
    void choose(int section, int variant) {
        // Tables and walls are picked by the object itself, taken from the controller's list,
        // while the other three sections take a child index. A section outside 0 to 4 does
        // nothing.
        switch (section) {
            case 0: rdc->glassSelection(variant); break;
            case 1: rdc->tableSelection(rdc->tables[variant]); break;
            case 2: rdc->wallSelection(rdc->walls[variant]); break;
            case 3: rdc->decorationSelection(variant); break;
            case 4: rdc->plateSelection(variant); break;
        }
    }
    // All five sections chosen (plate: the square one), the plating started and the outer food
    // confirmed: the pieces take taps from here on.
    void to_tapping() {
        for (int s = 0; s < 5; ++s) choose(s, 1);
        rdc->startPlateDecoration();
        run(2.1);
        rdc->selectOuterFood(0);
        rdc->finishPlateFoodSelection();
        // The piece colliders are still off 0.9 seconds after the confirmation and on by 1.1, so a
        // shorter wait would lose the taps that follow.
        run(1.1);
    }
    // The square plate's piece of that name (the pieces of the other plates share their names).
    Object* square(const char* name) { return any("squareplate")->find_child(name); }

    // Projects through the main camera where it stands now, so the result is stale once the camera
    // moves.
    std::pair<float, float> screen(const Object& o) {
        Vec3 s = Camera::main(world)->world_to_screen_point(o.position());
        return {s.x, s.y};
    }
    // Press and release get a frame each, so the game sees the pointer down before it goes up.
    void tap(const Object& o) {
        auto [x, y] = screen(o);
        world.input().press(x, y);
        frame();
        world.input().release(x, y);
        frame();
    }
    bool eatable(const Object* o) const { return o->tag() == "eatable"; }
    // A press and release on a user-interface element, where a finger would put them.
    void tap_ui(const char* name) {
        // The name must exist, as the found object is dereferenced unchecked; an element without a
        // screen point ends the helper before any press.
        auto p = world.ui().screen_point(*world.find(name));
        ASSERT_TRUE(p) << name;
        world.input().press(p->first, p->second);
        frame();
        world.input().release(p->first, p->second);
        frame();
    }

    // Every object's name, tag and active flag and every component's switch, with the choice
    // flags: two equal fingerprints mean nothing a player can see has changed.
    std::string fingerprint() {
        std::string s;
        world.for_each_object([&](Object& o) {
            s += o.name() + "|" + o.tag() + (o.active_self() ? "+" : "-");
            for (auto& c : o.components()) s += c->enabled() ? "1" : "0";
            s += "\n";
        });
        for (bool f : {rdc->isglassselected, rdc->istableselected, rdc->iswallselected, rdc->isdecorationselected,
                       rdc->isplateselected})
            s += f ? "T" : "F";
        // The number of recorded sounds is included, so a refused call that still played something
        // shows up. Positions and materials are not compared.
        return s + std::to_string(plays.size()) + (rdc->selectedplate ? "plate" : "");
    }

    // The world is given this object's address as its scene source and uses it again at each
    // reload.
    ContentSource content;
    // Points into the loaded scene and is replaced by each successful load().
    RoomDecorationController* rdc = nullptr;
    // Names of the objects that played, not of the clips; a reload does not clear it.
    std::vector<std::string> plays;
};

}  // namespace

// Tries all 5! = 120 orders, each on a freshly loaded scene, because the choice flags must start
// unset.
TEST_F(DecorationTest, TheStartButtonAppearsAtTheChoiceThatCompletesTheFiveSectionsInAnyOrder) {
    // Must start sorted: next_permutation stops on wrapping round to the smallest order, so
    // another start would skip some.
    std::array<int, 5> order{0, 1, 2, 3, 4};
    int orders = 0;
    do {
        SCOPED_TRACE(::testing::PrintToString(order));
        load();
        Object* start = rdc->StartPlateDecoButton.get();
        for (int k = 0; k < 5; ++k) {
            EXPECT_FALSE(start->active_self()) << "before the first choice of section " << order[k];
            // Repeated choices in a section already chosen must not count as new sections.
            if (k > 0) choose(order[k - 1], 2);
            // With k = 3, six calls have been made but only three sections chosen, so a count of
            // calls instead of sections would already show the button.
            EXPECT_FALSE(start->active_self());
            choose(order[k], 0);
        }
        EXPECT_TRUE(start->active_self());
        ++orders;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(orders, 120);
}

TEST_F(DecorationTest, OpeningASectionResetsTheOtherUnchosenSectionButtonsAndLeavesChosenOnesAlone) {
    // A section button at rest shows its Image; an opened one has it off and child 0 on instead.
    auto image_on = [](const Ref<Object>& b) { return b->get_component<Image>()->enabled(); };
    auto open_look = [](const Ref<Object>& b) { return b->child(0)->active_self(); };

    rdc->selectGlassPanel();
    EXPECT_FALSE(image_on(rdc->glassselectionbutton));
    EXPECT_TRUE(open_look(rdc->glassselectionbutton));
    EXPECT_TRUE(rdc->glasspanel->active_self());

    rdc->glassSelection(1);
    EXPECT_FALSE(rdc->glassselectionbutton->get_component<Button>()->enabled()) << "a chosen section stays shut";
    // Child 1 marks a chosen section and is shown together with the open look in child 0.
    EXPECT_TRUE(rdc->glassselectionbutton->child(1)->active_self());

    rdc->selectTablePanel();
    EXPECT_FALSE(image_on(rdc->glassselectionbutton)) << "the chosen glass section keeps its look";
    EXPECT_TRUE(open_look(rdc->glassselectionbutton));
    EXPECT_TRUE(open_look(rdc->tableselectionbutton));
    EXPECT_FALSE(rdc->glasspanel->active_self());
    EXPECT_TRUE(rdc->tablepanel->active_self());

    rdc->selectWallPanel();
    EXPECT_TRUE(image_on(rdc->tableselectionbutton)) << "the unchosen table section is reset";
    EXPECT_FALSE(open_look(rdc->tableselectionbutton));
    EXPECT_FALSE(image_on(rdc->glassselectionbutton));
    EXPECT_TRUE(open_look(rdc->glassselectionbutton));
    // Booleans are added up, so a panel left open behind the new one would give 2.
    int open_panels = 0;
    for (auto* p : {&rdc->glasspanel, &rdc->tablepanel, &rdc->wallpanel, &rdc->decorationpanel, &rdc->platepanel})
        open_panels += (*p)->active_self();
    EXPECT_EQ(open_panels, 1);
}

TEST_F(DecorationTest, AFurtherChoiceInAnOpenPanelReplacesTheVariantAndPlaysTheSoundsAgain) {
    rdc->selectGlassPanel();
    rdc->glassSelection(1);
    // Counted after the first choice, so only the sounds of the second one make the difference.
    size_t flips = played("flipsoundeffect"), picks = played("objselectionsound");
    rdc->glassSelection(2);
    EXPECT_EQ(played("flipsoundeffect"), flips + 1);
    EXPECT_EQ(played("objselectionsound"), picks + 1);
    for (size_t i = 0; i < rdc->glassparent->child_count(); ++i)
        EXPECT_EQ(rdc->glassparent->child(i)->active_self(), i == 2) << "glass " << i;
}

TEST_F(DecorationTest, TablesAndWallsAreShownByNameSoEveryPartOfTheChosenVariantAppears) {
    rdc->wallSelection(any("stripewall")->ref());
    for (auto& w : rdc->walls) EXPECT_EQ(w->active_self(), w->name() == "stripewall") << w->name();
    // One reference was passed, yet two walls carry the name stripewall: matching by name shows
    // both, where matching the object would show one.
    EXPECT_EQ(std::count_if(rdc->walls.begin(), rdc->walls.end(), [](auto& w) { return w->active_self(); }), 2);
    rdc->tableSelection(any("pinktable")->ref());
    for (auto& t : rdc->tables) EXPECT_EQ(t->active_self(), t->name() == "pinktable") << t->name();
}

TEST_F(DecorationTest, TheFinishButtonComesWithTheFirstOuterFoodAndAnotherChoiceSwapsBothFoods) {
    // The two parents are parallel: child i of one is the eatable form of child i of the other,
    // and one index drives both.
    Object* outer = rdc->outerfoodparent.get();
    Object* eat = rdc->outfoodeatableparent.get();
    EXPECT_FALSE(rdc->finishplatefoodbtn->active_self());
    rdc->selectOuterFood(1);
    EXPECT_TRUE(rdc->finishplatefoodbtn->active_self());
    rdc->selectOuterFood(2);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(outer->child(i)->active_self(), i == 2) << outer->child(i)->name();
        EXPECT_EQ(eat->child(i)->active_self(), i == 2) << eat->child(i)->name();
    }
    EXPECT_NE(eat->child(2)->name().find("egg"), std::string::npos) << "the eatable side is the egg too";
}

TEST_F(DecorationTest, ThePanelLocksOpenForTheirCoinsOrAWatchedVideoAndStayOpenAtTheNextVisit) {
    // Set before the reload, so the scene starts with this balance; 60 leaves 10 once the 50-coin
    // lock is paid for.
    prefs().set_int("totalbalance", 60);
    sv->services().ads->initialize();
    load();
    run(2);  // mediation initialises
    rdc->selectGlassPanel();
    std::vector<std::string> clips;
    // Replaces the fixture's hook because clip names are needed here; plays no longer grows from
    // this point.
    world.on_audio_play = [&](AudioSource&, const AudioClip& c) { clips.push_back(c.name); };
    tap_ui("lock_goldglass");
    EXPECT_EQ(prefs().get_int("totalbalance"), 10);
    EXPECT_FALSE(any("lock_goldglass")->active_self());
    EXPECT_EQ(std::count(clips.begin(), clips.end(), "deco_unlock"), 1) << "the unlock is heard";

    rdc->selectWallPanel();
    tap_ui("videolock_brickwall");
    // The lock is not expected open straight after the tap: the video has to play out first.
    run(4);
    EXPECT_FALSE(any("videolock_brickwall")->active_self());
    EXPECT_EQ(prefs().get_string("brickwall_video"), "Watched");
    EXPECT_TRUE(any("brickwallbadge")->active_self()) << "the badge follows at the next visit";

    // The unlocks live in the preferences, not in the scene, so the new scene's locks have to read
    // them back.
    load();
    rdc->selectGlassPanel();
    frame();  // the locks read their keys when their panel first opens
    EXPECT_FALSE(any("lock_goldglass")->active_self());
    rdc->selectWallPanel();
    frame();
    EXPECT_FALSE(any("videolock_brickwall")->active_self());
    EXPECT_FALSE(any("brickwallbadge")->active_self());
    EXPECT_TRUE(any("wallitem3")->get_component<Button>()->interactable);
}

TEST_F(DecorationTest, PiecesTakeNoTapsBeforeTheOuterFoodIsConfirmedAndTheCameraHasArrived) {
    for (int s = 0; s < 5; ++s) choose(s, 1);
    rdc->startPlateDecoration();
    run(2.1);
    rdc->selectOuterFood(0);
    rdc->finishPlateFoodSelection();
    run(0.9);  // the camera is still on its way
    EXPECT_FALSE(square("cookie2")->get_component<BoxCollider>()->enabled());
    // Brings the total to 1.1 seconds, the same wait to_tapping() uses.
    run(0.2);
    EXPECT_TRUE(square("cookie2")->get_component<BoxCollider>()->enabled());
}

TEST_F(DecorationTest, EveryPieceReactsToExactlyOneTapAndTakesItsFinishedLook) {
    to_tapping();
    Object* cookie = square("cookie1");
    tap(*cookie);
    EXPECT_TRUE(eatable(cookie));
    EXPECT_FALSE(cookie->get_component<BoxCollider>()->enabled());
    // The finished material comes from the parent, which holds the look the piece takes when
    // tapped.
    EXPECT_EQ(cookie->get_component<MeshRenderer>()->material(),
              cookie->parent()->get_component<MeshRenderer>()->material());
    EXPECT_EQ(count_haptics("soft"), 1u);
    EXPECT_EQ(played("tapbakesound"), 1u);
    tap(*cookie);
    EXPECT_EQ(count_haptics("soft"), 1u) << "a tapped piece does not react again";

    Object* melon = square("watermelon");
    // A copy, because the tap overwrites the piece's own list.
    auto before = melon->get_component<MeshRenderer>()->materials;
    tap(*melon);
    auto& from = melon->parent()->get_component<MeshRenderer>()->materials;
    auto& now = melon->get_component<MeshRenderer>()->materials;
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0], from[0]);
    EXPECT_EQ(now[1], from[1]);
    EXPECT_NE(now[0], before[0]);
    EXPECT_EQ(rdc->tempmats, now);

    Object* donut = square("donut");
    tap(*donut);
    // The donut is finished differently: its own mesh is switched off and a child is shown in its
    // place.
    EXPECT_FALSE(donut->get_component<MeshRenderer>()->enabled());
    EXPECT_TRUE(donut->child(0)->active_self());
    // One each for cookie, melon and donut; the repeated cookie tap added none.
    EXPECT_EQ(count_haptics("soft"), 3u);
}

TEST_F(DecorationTest, ADragAcrossThreePiecesTapsEachOfThemOncePerFrame) {
    to_tapping();
    Object* cookies[3] = {square("cookie1"), square("cookie2"), square("cookie3")};
    auto [x0, y0] = screen(*cookies[0]);
    auto [x1, y1] = screen(*cookies[2]);
    world.input().press(x0, y0);
    frame();
    // The press itself has tapped the first cookie, so the count starts at one.
    int tapped = 1;
    EXPECT_TRUE(eatable(cookies[0]));
    const int steps = 20;
    for (int i = 1; i <= steps; ++i) {
        // Runs from 0.05 to 1 in twentieths, so step 10 lies halfway and the last step is on the
        // third cookie.
        float k = static_cast<float>(i) / steps;
        world.input().move(x0 + (x1 - x0) * k, y0 + (y1 - y0) * k);
        frame();
        int now = static_cast<int>(
            std::count_if(std::begin(cookies), std::end(cookies), [&](Object* c) { return eatable(c); }));
        EXPECT_LE(now - tapped, 1) << "frame " << i;
        tapped = now;
    }
    world.input().release(x1, y1);
    frame();
    EXPECT_EQ(tapped, 3);
    EXPECT_EQ(count_haptics("soft"), 3u) << "each piece once, however long the pointer stays on it";
}

TEST_F(DecorationTest, TheLastActivePieceHandsOverAndTheEatViewFollowsTwoAndAHalfSecondsAfterItsTap) {
    to_tapping();
    for (const char* n : {"cookie1", "cookie2", "cookie3", "watermelon"}) tap(*square(n));
    // Longer than the 2.5-second hand-over, so a view started too early would be seen here.
    run(3);
    EXPECT_FALSE(rdc->eatview->active_self()) << "a piece is still to be tapped";

    Object* last = square("donut");
    auto [x, y] = screen(*last);
    // Pressed by hand rather than with tap(), whose second frame would put the recorded time one
    // frame after the tap.
    world.input().press(x, y);
    frame();
    ASSERT_TRUE(eatable(last));
    double tapped_at = world.time().game_time;
    world.input().release(x, y);
    double shown_at = -1;
    // Gives up after 240 frames; shown_at then stays -1 and the comparison below fails instead of
    // the loop running for ever.
    for (int i = 0; i < 4 * 60 && shown_at < 0; ++i) {
        frame();
        if (rdc->eatview->active_self()) shown_at = world.time().game_time;
    }
    // The view can only be noticed on a whole frame, so the tolerance is one and a half frames,
    // 0.025 seconds.
    EXPECT_NEAR(shown_at - tapped_at, 2.5, 1.5 / 60) << "from the tap to the eat view";

    Object* plate = any("squareplate");
    EXPECT_EQ(rdc->selectedplateshape.get(), plate);
    EXPECT_EQ(rdc->selectedplate.get(), plate);
    EXPECT_FALSE(plate->active_self());
    EXPECT_FALSE(rdc->normalview->active_self());
    EXPECT_EQ(rdc->outerfoodparent->parent(), plate) << "the outer food leaves with the plate";
    EXPECT_NEAR(plate->local_position().z, 1.26f, 1e-4);
    Object* cam = world.find("maincamera");
    EXPECT_NEAR((cam->local_position() - Vec3{2.22f, 3.35f, -9.05f}).length(), 0, 1e-4);
}

TEST_F(DecorationTest, AnInactivePieceDoesNotHoldTheHandOverBack) {
    to_tapping();
    // The holder is switched off rather than the donut, so whether a piece still counts has to
    // follow its parents.
    square("donutholder")->set_active(false);
    for (const char* n : {"cookie1", "cookie2", "cookie3", "watermelon"}) tap(*square(n));
    run(2.6);
    EXPECT_TRUE(rdc->eatview->active_self());
}

TEST_F(DecorationTest, TheRatePromptIsAskedOnEverySecondVisitAndNeverOnTheFirst) {
    EXPECT_EQ(count_ad_calls("request_review"), 0u) << "first visit";
    // These are visits 2 to 5, the constructor's load being visit 1: the total rises at visits 2
    // and 4 and stands still at 3 and 5.
    size_t expected[] = {1, 1, 2, 2};
    for (size_t want : expected) {
        load();
        EXPECT_EQ(count_ad_calls("request_review"), want) << "visit " << game_context(world).room_visits;
    }
}

TEST_F(DecorationTest, TheHighlightRowShowsOnlyTheChosenSectionAndAPositionPastTheRowClearsIt) {
    auto highlight = [&](size_t i) { return rdc->allsecbuttons[i]->child(0); };
    ASSERT_EQ(rdc->allsecbuttons.size(), 5u);
    // Position 0 is selected first so that moving on to 2 has a highlight to clear.
    rdc->onClick(0);
    rdc->onClick(2);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(highlight(i)->active_self(), i == 2);
        if (i != 2) { EXPECT_FALSE(highlight(i)->get_component<Image>()->raycast_target); }
    }
    // Past the row no button is the chosen one, so none stays highlighted; it indexes no parent, so
    // there is nothing to refuse.
    rdc->onClick(9);
    for (size_t i = 0; i < 5; ++i) EXPECT_FALSE(highlight(i)->active_self()) << i;
}

// For a parent with n children the valid indices are 0 to n - 1: index 4 with four glasses is the
// first one past the end, and -1 covers the other side.
TEST_F(DecorationTest, AnIndexOutsideItsParentLogsTheOperationAndIndexAndChangesNothing) {
    struct Case {
        const char* op;
        int index;
        const char* log;
    } cases[] = {
        {"glassSelection", 4, "glassSelection(4): no child 4 in glassparent (4 children); nothing changed"},
        {"glassSelection", -1, "glassSelection(-1): no child -1 in glassparent (4 children); nothing changed"},
        {"plateSelection", 3, "plateSelection(3): no child 3 in plateparent (3 children); nothing changed"},
        {"decorationSelection", 7,
         "decorationSelection(7): no child 7 in decorationsparent (3 children); nothing changed"},
        {"selectOuterFood", 3, "selectOuterFood(3): no child 3 in outerfoodparent (3 children); nothing changed"},
    };
    // Operations are looked up by name and called with a Value, in the terms a button binding in
    // the content uses, not by a direct C++ call.
    const TypeInfo* t = rdc->type();
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.op) + "(" + std::to_string(c.index) + ")");
        std::string before = fingerprint();
        t->op(c.op)->call(*rdc, Value(c.index));
        EXPECT_EQ(fingerprint(), before);
        EXPECT_TRUE(trace.has_log(c.log));
    }

    // An eatable side missing for an outer food that exists: refused the same way.
    Object* egg_eat = rdc->outfoodeatableparent->child(2);
    // Child 2 still exists among the outer foods, so only the eatable side can be the reason for
    // refusing.
    world.destroy(egg_eat);
    // Lets the destroy take effect before the fingerprint is taken, or the removal itself would
    // count as a change.
    frame();
    std::string before = fingerprint();
    rdc->selectOuterFood(2);
    EXPECT_EQ(fingerprint(), before);
    EXPECT_TRUE(trace.has_log("selectOuterFood(2): no child 2 in outfoodeatableparent (2 children); nothing changed"));
}

namespace {

// A content folder in a scratch directory, removed afterwards.
struct ScratchContent {
    // The process id keeps test processes running at once out of each other's folder; two
    // instances in one process would share it.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("morsel_decoration_validate_" + std::to_string(::getpid()));
    explicit ScratchContent(const std::string& scene) {
        // Clears what an interrupted run with the same process id may have left.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "scenes");
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before the validator reads it.
        std::ofstream(dir / "project.json") << R"({"build_list": ["Deco"]})";
        std::ofstream(dir / "scenes/Deco.json") << scene;
    }
    ~ScratchContent() { std::filesystem::remove_all(dir); }
};

// Joins the warnings one to a line, so a test can search them as a single text.
std::string warnings_of(const ContentReport& r) {
    std::string s;
    for (auto& w : r.warnings) s += w.to_string() + "\n";
    return s;
}

}  // namespace

TEST(DecorationContentTest, ValidateReportsBoundIndicesBeyondTheirParentAndPiecesThatCannotBeFinished) {
    // No fixture is used here, so the component types the scene names are registered by hand.
    register_all();
    // glassparent has two children, so glassSelection(1) fits and glassSelection(2) does not;
    // allsecbuttons has one entry, so onClick(1) is past it. selectOuterFood(1) fits the two outer
    // foods but not the single eatable one. The melon has two materials but its holder only one.
    ScratchContent c(R"({"objects": [
      {"name": "deco", "id": "deco", "components": [{"type": "RoomDecorationController", "fields": {
         "glassparent": "#glasses", "outerfoodparent": "#outer", "outfoodeatableparent": "#eat",
         "allsecbuttons": ["#ui"], "outerfoodpieces": ["#melon"]}}]},
      {"name": "glasses", "id": "glasses", "children": [{"name": "g0"}, {"name": "g1"}]},
      {"name": "outer", "id": "outer", "children": [{"name": "o0"}, {"name": "o1"}]},
      {"name": "eat", "id": "eat", "children": [{"name": "e0"}]},
      {"name": "holder", "components": [{"type": "MeshRenderer", "fields": {"materials": ["red"]}}], "children": [
        {"name": "watermelon", "id": "melon", "tag": "platedecorateobj", "components": [
          {"type": "MeshRenderer", "fields": {"materials": ["red", "green"]}}, {"type": "BoxCollider"}]}]},
      {"name": "ui", "id": "ui", "children": [
        {"name": "ok", "components": [{"type": "Button", "fields": {"on_click": [
          {"target": "#deco", "component": "RoomDecorationController", "op": "glassSelection", "arg": 1}]}}]},
        {"name": "far", "components": [{"type": "Button", "fields": {"on_click": [
          {"target": "#deco", "component": "RoomDecorationController", "op": "glassSelection", "arg": 2},
          {"target": "#deco", "component": "RoomDecorationController", "op": "onClick", "arg": 1}]}}]},
        {"name": "side", "components": [{"type": "Button", "fields": {"on_click": [
          {"target": "#deco", "component": "RoomDecorationController", "op": "selectOuterFood", "arg": 1}]}}]}]}
    ], "assets": {"materials": {"red": {}, "green": {}}}})");
    ContentReport r = validate_content(c.dir);
    std::string w = warnings_of(r);
    std::string e = r.to_string();
    EXPECT_FALSE(r.ok()) << "an index beyond its parent makes the content unfit to run";
    EXPECT_NE(e.find("button ui/far calls glassSelection(2), but glassparent has 2 children"), std::string::npos) << e;
    EXPECT_NE(e.find("button ui/far calls onClick(1), but allsecbuttons has 1 entries"), std::string::npos) << e;
    EXPECT_NE(e.find("button ui/side calls selectOuterFood(1), but outfoodeatableparent has 1 children"),
              std::string::npos)
        << e;
    EXPECT_EQ(e.find("ui/ok"), std::string::npos) << "an index inside its parent is fine: " << e;
    // Unequal child counts alone give a warning; a button that actually reaches the gap, as
    // ui/side does, gives an error.
    EXPECT_NE(w.find("outfoodeatableparent has fewer children than outerfoodparent"), std::string::npos) << w;
    EXPECT_NE(w.find("watermelon holder/watermelon: it and its parent need two materials each"), std::string::npos)
        << w;
    // The prefix names file, object and component, so a content author can find the place.
    EXPECT_NE(w.find("scenes/Deco.json: deco: RoomDecorationController: "), std::string::npos) << w;
}
