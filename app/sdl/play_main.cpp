// The `morsel-play` executable: the same command line as `morsel`, with the window wired in. The
// only program that links SDL2; `morsel play` starts it with its own arguments.
#include <iostream>
#include <string>
#include <vector>

#include "app/cli.hpp"
#include "app/sdl/play.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    morsel::app::AppHooks hooks = morsel::app::default_hooks();
    hooks.play = morsel::app::run_play;
    // On a terminal nothing printed may drive it.
    return morsel::app::run_cli_on_std_streams(args, hooks);
}
