// Two games in one process, each with its own World: nothing the game keeps between scenes (the
// first instances, the coin tally's owner, the haptics switch, the ad facade) leaks from one to
// the other, even with their frames interleaved.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <sstream>

#include "engine/camera.hpp"
#include "engine/content/content_source.hpp"
#include "engine/services/standins.hpp"
#include "engine/trace.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"
#include "game/ads/ads_handler.hpp"
#include "game/context.hpp"
#include "game/eating/eating_controller.hpp"
#include "game/economy/coin_wallet.hpp"
#include "game/feedback/vibration_manager.hpp"
#include "game/register.hpp"

using namespace morsel;
using namespace morsel::game;

namespace {

// One running game on the shipped meal test scene, played by a queue of one-frame steps.
struct Table {
    explicit Table(const char* day_button)
        : content(MORSEL_SOURCE_CONTENT),
          world(content.settings()),
          sv({.script = &script, .trace = &trace, .time = &world.time(), .diagnostics = &diagnostics}) {
        register_all();
        trace.set_time(&world.time());
        world.set_services(&sv.services());
        world.set_scene_source(&content);
        EXPECT_TRUE(world.load_scene_now("mealtest"));
        step();
        auto* day = world.find(day_button)->get_component<Button>();
        for (const Binding& b : std::vector<Binding>(day->on_click)) invoke_binding(world, b);
        for (int i = 0; i < 30; ++i) plan.push_back(nullptr);
    }

    void step() {
        sv.update();
        world.step(1.f / world.settings().frame_rate);
    }
    // Runs its next planned frame; false once the plan is done.
    bool next() {
        if (plan.empty()) return false;
        if (plan.front()) plan.front()();
        plan.pop_front();
        step();
        return true;
    }
    Vec3 screen_of(const std::string& name) {
        Object* o = world.find(name);
        EXPECT_TRUE(o) << name;
        return o ? Camera::main(world)->world_to_screen_point(o->position()) : Vec3{};
    }
    // A bite as a finger makes it: the piece dragged to the mouth over half a second, then a
    // pause long enough for the bar to drain.
    void bite(const std::string& piece) {
        plan.push_back([this, piece] {
            from = screen_of(piece);
            to = Camera::main(world)->world_to_screen_point(EatingController::instance(world)->object().position());
            world.input().press(from.x, from.y);
        });
        for (int i = 1; i <= 30; ++i)
            plan.push_back([this, i] {
                float k = static_cast<float>(i) / 30;
                world.input().move(from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k);
            });
        plan.push_back([this] { world.input().release(to.x, to.y); });
        for (int i = 0; i < 510; ++i) plan.push_back(nullptr);
    }

    int pref(const char* key) { return sv.services().prefs->get_int(key); }

    ContentSource content;
    ServiceScript script;
    Trace trace;
    std::ostringstream diagnostics;
    World world;
    StandInServices sv;
    std::deque<std::function<void()>> plan;
    Vec3 from{}, to{};
};

TEST(TwoWorlds, TwoMealsPlayedSideBySideEachKeepTheirOwnBalanceCoinsAndHaptics) {
    Table sandwich("sandwichday");
    Table meat("meatday");
    // Haptics off in one game only: the other keeps its pulses.
    VibrationManager::Instance(meat.world).isVibrate = false;
    for (int i = 1; i <= 3; ++i) sandwich.bite("sandwich" + std::to_string(i));
    for (int i = 1; i <= 2; ++i) meat.bite("meat" + std::to_string(i));
    while (sandwich.next() | meat.next()) {}

    EXPECT_EQ(sandwich.pref("levelcounter"), 0);
    EXPECT_EQ(meat.pref("levelcounter"), 1);
    EXPECT_EQ(EatingController::instance(sandwich.world)->eatingcount, 3);
    EXPECT_EQ(EatingController::instance(meat.world)->eatingcount, 2);
    EXPECT_EQ(&EatingController::instance(meat.world)->world(), &meat.world);
    EXPECT_EQ(&CoinWallet::instance(sandwich.world)->world(), &sandwich.world);
    EXPECT_EQ(&AdsHandler::Instance(meat.world).world(), &meat.world);

    // Four a bite, and five coins a bite on the meal's own tally.
    EXPECT_EQ(sandwich.pref("totalbalance"), 12);
    EXPECT_EQ(meat.pref("totalbalance"), 8);
    EXPECT_EQ(sandwich.pref("counter"), 15);
    EXPECT_EQ(meat.pref("counter"), 10);
    EXPECT_GT(sandwich.trace.count("haptic"), 0u);
    EXPECT_EQ(meat.trace.count("haptic"), 0u);
}

TEST(TwoWorlds, ANewWorldStartsWithNoneOfTheLastOnesState) {
    {
        Table first("meatday");
        game_context(first.world).room_visits = 3;
        game_context(first.world).ads.banner_shown = true;
        VibrationManager::Instance(first.world).isVibrate = false;
        ASSERT_TRUE(EatingController::instance(first.world));
    }
    Table second("cheeseday");
    EXPECT_EQ(game_context(second.world).room_visits, 0);
    EXPECT_FALSE(game_context(second.world).ads.banner_shown);
    EXPECT_TRUE(VibrationManager::Instance(second.world).isVibrate);
    EXPECT_EQ(&EatingController::instance(second.world)->world(), &second.world);
}

}  // namespace
