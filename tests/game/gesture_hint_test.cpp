// The hints' memory: which runs forget the done hints (a long break, the settings button) and
// which keep them.
#include "game/feedback/gesture_hint.hpp"
#include "game/keys.hpp"
#include "tests/game/fixture.hpp"

namespace morsel::game::testing {
namespace {

class GestureHintMemory : public GameTest {};

TEST_F(GestureHintMemory, ALongBreakForgetsTheDoneHintsAndAShortOneKeepsThem) {
    struct Case {
        int last_day, today;
        bool forgotten;
    };
    // 0 is a store that never saw a run: nothing to forget, today is recorded.
    for (Case c : {Case{0, 20000, false}, Case{20000, 20000, false}, Case{20000, 20013, false},
                   Case{20000, 20014, true}, Case{20000, 20400, true}}) {
        prefs().set_int("morsel.hints.lastday", c.last_day);
        prefs().set_int(GestureHint::store_key("feed"), 1);
        prefs().set_int(GestureHint::store_key("cut"), 1);
        prefs().set_int("morsel.volume.music", 3);
        GestureHint::note_day(world, c.today);
        int want = c.forgotten ? 0 : 1;
        EXPECT_EQ(prefs().get_int(GestureHint::store_key("feed")), want) << c.last_day << " -> " << c.today;
        EXPECT_EQ(prefs().get_int(GestureHint::store_key("cut")), want) << c.last_day << " -> " << c.today;
        EXPECT_EQ(prefs().get_int("morsel.hints.lastday"), c.today);
        EXPECT_EQ(prefs().get_int("morsel.volume.music"), 3) << "only the hints' own keys are touched";
    }
}

TEST_F(GestureHintMemory, ShowHintsAgainForgetsThemAndShowsItsNote) {
    Object& note = *world.create_object("note");
    note.set_active(false);
    auto& settings = *world.create_object("button")->add_component<HintSettings>();
    settings.doneNote = note.ref();
    prefs().set_int(GestureHint::store_key("jar"), 1);
    prefs().set_int("levelcounter", 2);
    settings.showHintsAgain();
    EXPECT_EQ(prefs().get_int(GestureHint::store_key("jar")), 0);
    EXPECT_EQ(prefs().get_int("levelcounter"), 2);
    EXPECT_TRUE(note.active_in_hierarchy());
}

}  // namespace
}  // namespace morsel::game::testing
