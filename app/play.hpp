// `morsel play`: the game in a window. The window module provides run_play; until it lands,
// app/play_stub.cpp says so and fails. Runs the real-time loop; nothing here is headless.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace morsel::app {

struct PlayOptions {
    std::string content_dir;
    std::string prefs_path;  // resolved: --prefs or the default store
    std::optional<uint64_t> seed;
    bool offline = false;
};

// Returns the process exit status.
int run_play(const PlayOptions& options);

}  // namespace morsel::app
