// The command line under node (build/web/morsel): the same commands as the native morsel, with
// the same modules wired in, so its traces and frames can be compared with the native ones.
// Only `play` differs: the browser build's game is the page (scripts/web serve).
#include <iostream>
#include <string>
#include <vector>

#include "app/cli.hpp"
#include "app/sdl/play.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    morsel::app::AppHooks hooks = morsel::app::default_hooks();
    hooks.play = [](const morsel::app::PlayOptions&) {
        std::cerr << "morsel play: this build plays in the browser: scripts/web serve, then open the address\n";
        return 1;
    };
    int status = morsel::app::run_cli(args, hooks, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
