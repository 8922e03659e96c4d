// The `morsel-play` executable: the same command line as `morsel`, with the window wired in. The
// only program that links SDL2; `morsel play` starts it with its own arguments.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/cli.hpp"
#include "app/play.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    morsel::app::AppHooks hooks = morsel::app::default_hooks();
    hooks.play = morsel::app::run_play;
    // On a terminal nothing printed may drive it; pipes and files get the bytes as they are.
    morsel::app::TerminalSafeBuf safe_out(std::cout.rdbuf()), safe_err(std::cerr.rdbuf());
    std::ostream out(isatty(1) ? &safe_out : std::cout.rdbuf()), err(isatty(2) ? &safe_err : std::cerr.rdbuf());
    int status = morsel::app::run_cli(args, hooks, out, err);
    out.flush();
    err.flush();
    return status;
}
