// A World with the stand-in services, stepped frame by frame on the exact clock.
#pragma once
#include <gtest/gtest.h>

#include <sstream>

#include "engine/services/standins.hpp"
#include "engine/services/store.hpp"
#include "engine/trace.hpp"
#include "engine/world.hpp"
#include "game/register.hpp"

namespace morsel::game::testing {

class GameTest : public ::testing::Test {
protected:
    explicit GameTest(ProjectSettings settings = {}, std::unique_ptr<PrefStore> store = nullptr)
        : world(std::move(settings)) {
        register_all();
        trace.set_time(&world.time());
        sv = std::make_unique<StandInServices>(StandInSetup{.script = &script,
                                                            .trace = &trace,
                                                            .time = &world.time(),
                                                            .prefs = std::move(store),
                                                            .diagnostics = &diagnostics});
        world.set_services(&sv->services());
    }

    // Steps whole frames until `seconds` of the player's clock have passed.
    void run(double seconds) {
        // Adding 0.5 rounds to the nearest frame, where a bare cast would drop one if the product
        // fell just under a whole number: at 60 frames a second, 1.95 s gives 117 frames.
        int frames = static_cast<int>(seconds * world.settings().frame_rate + 0.5);
        for (int i = 0; i < frames; ++i) frame();
    }
    void frame() {
        // Services go first, so whatever update() delivers is in place for the world's step of the
        // same frame.
        sv->update();
        world.step(1.f / world.settings().frame_rate);
    }
    PrefStore& prefs() { return *sv->services().prefs; }
    size_t count_haptics(std::string_view preset) const {
        size_t n = 0;
        // The closing quote is part of the match, so a preset whose name merely begins with the
        // given one is not counted.
        for (auto& l : trace.lines())
            if (l.find("\"event\":\"haptic\"") != std::string::npos &&
                l.find("\"preset\":\"" + std::string(preset) + "\"") != std::string::npos)
                ++n;
        return n;
    }
    size_t count_ad_calls(std::string_view call) const {
        size_t n = 0;
        for (auto& l : trace.lines())
            if (l.find("\"event\":\"ad\"") != std::string::npos &&
                l.find("\"call\":\"" + std::string(call) + "\"") != std::string::npos)
                ++n;
        return n;
    }

    World world;
    ServiceScript script;
    Trace trace;
    std::ostringstream diagnostics;
    // Declared last and so destroyed first, while the script, trace and diagnostics it was pointed
    // at still exist.
    std::unique_ptr<StandInServices> sv;
};

}  // namespace morsel::game::testing
