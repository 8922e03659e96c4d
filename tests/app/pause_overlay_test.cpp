// The pause menu's pages and buttons: what a click does, what only looks like one (press on one
// button, release on another), and that its settings write the store at once.
#include "app/pause_overlay.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/render/png.hpp"
#include "engine/services/standins.hpp"
#include "engine/trace.hpp"
#include "game/feedback/gesture_hint.hpp"
#include "game/keys.hpp"

using namespace morsel;
using namespace morsel::app;

namespace {

class PauseMenu : public ::testing::Test {
protected:
    PauseMenu() { world.set_services(&services.services()); }
    PauseOverlay::Action click(const std::string& label) {
        // The buttons are asked for afresh on each call, because the page and the labels change
        // with earlier clicks. The action comes from the release; the press result is dropped.
        for (auto& b : pause.buttons(world))
            if (b.label == label) {
                float x = b.rect.x + b.rect.w / 2, y = b.rect.y + b.rect.h / 2;
                pause.pointer({PointerEvent::Press, x, y}, world);
                return pause.pointer({PointerEvent::Release, x, y}, world);
            }
        ADD_FAILURE() << "no button " << label;
        return PauseOverlay::Action::None;
    }
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (auto& b : pause.buttons(world)) out.push_back(b.label);
        return out;
    }

    World world;
    ServiceScript script;
    Trace trace;
    // Built from the addresses of script, trace and the world's time, so those members must stay
    // declared above it: members are built in order and destroyed in reverse.
    StandInServices services{{.script = &script, .trace = &trace, .time = &world.time()}};
    PauseOverlay pause{1080, 1920};
};

TEST_F(PauseMenu, BackOpensItResumeClosesItAndQuitAsksToLeave) {
    EXPECT_FALSE(pause.open());
    EXPECT_EQ(pause.pointer({PointerEvent::Press, 540, 960}, world), PauseOverlay::Action::None);
    pause.back();
    ASSERT_TRUE(pause.open());
    EXPECT_EQ(labels(), (std::vector<std::string>{"Resume", "Settings", "Quit"}));
    EXPECT_EQ(click("Resume"), PauseOverlay::Action::Resume);
    EXPECT_FALSE(pause.open());
    pause.back();
    EXPECT_EQ(click("Quit"), PauseOverlay::Action::Quit);
    // Quit reports the wish to leave but keeps the menu open; had it closed, this back() would
    // open it again.
    pause.back();
    EXPECT_FALSE(pause.open()) << "back on the first page closes it";
}

TEST_F(PauseMenu, APressReleasedOnAnotherButtonDoesNothing) {
    pause.back();
    auto b = pause.buttons(world);
    // Ten units inside the corner of Quit (index 2), then of Resume (index 0).
    pause.pointer({PointerEvent::Press, b[2].rect.x + 10, b[2].rect.y + 10}, world);
    EXPECT_EQ(pause.pointer({PointerEvent::Release, b[0].rect.x + 10, b[0].rect.y + 10}, world),
              PauseOverlay::Action::None);
    EXPECT_TRUE(pause.open());
}

TEST_F(PauseMenu, SettingsSwitchTheSoundAndBringTheHintsBackAndBackReturns) {
    // Starts from 1, so the 0 expected after the reset shows a real change.
    services.services().prefs->set_int(game::GestureHint::store_key("feed"), 1);
    pause.back();
    click("Settings");
    EXPECT_EQ(labels(), (std::vector<std::string>{"Sound: on", "Show hints again", "Back"}));
    click("Sound: on");
    EXPECT_EQ(services.services().prefs->get_int(game::keys::sound_muted.name), 1);
    EXPECT_EQ(labels()[0], "Sound: off");
    click("Show hints again");
    EXPECT_EQ(services.services().prefs->get_int(game::GestureHint::store_key("feed")), 0);
    EXPECT_EQ(labels()[1], "Hints are back");
    pause.back();
    EXPECT_TRUE(pause.open()) << "back from the settings goes to the first page";
    EXPECT_EQ(labels()[0], "Resume");

    // What the player sees; MORSEL_PAUSE_CAPTURE names a PNG to keep it.
    render::Framebuffer fb(540, 960);
    pause.draw(fb, world);
    if (const char* path = std::getenv("MORSEL_PAUSE_CAPTURE"); path && *path) {
        std::string why;
        EXPECT_TRUE(render::write_png(path, fb.image(), &why)) << why;
    }
}

}  // namespace
