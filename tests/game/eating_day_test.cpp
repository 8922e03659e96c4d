// A whole meal played from the decoration scene of the shipped content, for each of the three
// dishes: room choices, plating, the hand-over to the eat view, the bites and the load of the
// cooking scene. It needs the room decoration and is skipped while the content has none.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/host.hpp"
#include "app/runner.hpp"
#include "app/scenario.hpp"
#include "engine/registry.hpp"
#include "game/register.hpp"

using namespace morsel;

namespace {

// Every choice through the operations its buttons are bound to, so the scenario does not depend
// on how the decoration names its buttons.
std::string day_scenario(const std::string& cooking_scene) {
    std::string s =
        "click op \"selectGlassPanel\"\n"
        "click op \"glassSelection\" 0\n"
        "click op \"selectTablePanel\"\n"
        "click op \"tableSelection\"\n"
        "click op \"selectWallPanel\"\n"
        "click op \"wallSelection\"\n"
        "click op \"selectDecorationPanel\"\n"
        "click op \"decorationSelection\" 0\n"
        "click op \"selectPlatePanel\"\n"
        "click op \"plateSelection\" 0\n"
        "click op \"startPlateDecoration\"\n"
        "wait 2.5s\n"
        "click op \"selectOuterFood\" 0\n"
        "click op \"finishPlateFoodSelection\"\n"
        "wait 1.5s\n";
    for (int i = 0; i < 40; ++i) s += "maybe tap tag \"platedecorateobj\"\n";
    s += "until active \"eatview\" within 5s\nwait 0.5s\n";
    for (int i = 0; i < 24; ++i) s += "maybe drag tag \"eatable\" to with \"EatingController\" over 0.5s\nwait 2s\n";
    s += "until scene \"" + cooking_scene + "\" within 20s\n";
    return s;
}

}  // namespace

TEST(MealDayTest, EachDishIsEatenFromTheDecorationSceneToTheLoadOfItsCookingScene) {
    game::register_all();
    if (!registry().find("RoomDecorationController"))
        GTEST_SKIP() << "the room decoration is not in this build; the day's meal cannot be played yet";
    struct Case {
        int levelcounter;
        const char* scene;
    } cases[] = {{0, "SandWhich"}, {1, "Meat"}, {2, "kitchen scene"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.scene);
        std::string error;
        app::HostOptions options;
        options.content_dir = MORSEL_SOURCE_CONTENT;
        options.prefs_path = ":memory:";
        auto host = app::default_hooks().make_host(options, error);
        ASSERT_TRUE(host) << error;
        host->prefs().set_int("levelcounter", c.levelcounter);
        app::Scenario sc = app::parse_scenario(day_scenario(c.scene), "day meal " + std::to_string(c.levelcounter));
        ASSERT_EQ(app::check_scenario(sc), "");
        std::ostringstream diag;
        app::RunOptions run;
        run.first_scene = "decorationscene";
        app::Runner runner(*host, run, diag);
        app::RunResult r = runner.start(&sc);
        if (r.status == 0) r = runner.run(sc);
        EXPECT_EQ(r.status, 0) << r.message << "\n" << diag.str();
        EXPECT_EQ(host->world().scene_name(), c.scene);
        EXPECT_EQ(host->prefs().get_int("levelcounter"), c.levelcounter);
    }
}
