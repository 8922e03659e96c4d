// `morsel play`: the game in a window (app/sdl/play.cpp). Runs the real-time loop from the boot scene (or a named one);
// a build without SDL2 has no window and run_play says so. Nothing here is headless.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace morsel::app {

struct PlayOptions {
    std::string content_dir;
    std::string prefs_path;  // resolved: --prefs or the default store
    std::optional<uint64_t> seed;
    bool offline = false;
    bool mute = false;
    std::optional<double> seconds;  // stop after this much of the player's clock
    std::string screenshot;         // PNG of the last frame, written on exit; empty: none
    std::string services_path;      // the stand-ins' settings file; empty: the defaults
    std::string first_scene;        // start in this scene; empty: build index 0
    // The drawing size, as asked: none picks it by the display's pixel density; 0 x 0 keeps the
    // project's.
    std::optional<std::pair<int, int>> draw_size;
};

// Returns the process exit status.
int run_play(const PlayOptions& options);

}  // namespace morsel::app
