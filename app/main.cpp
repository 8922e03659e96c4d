// The `morsel` executable: hands its arguments to the command line (app/cli.hpp) with the real
// modules wired in (app/host.cpp). Runs once; the frame loop is in the runner. It has no window:
// `play` hands the same arguments to morsel-play beside it, so headless commands never load SDL2.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/cli.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    morsel::app::AppHooks hooks = morsel::app::default_hooks();
    // Called once the command line has been checked; the window program checks it the same way.
    hooks.play = [argv](const morsel::app::PlayOptions&) {
        std::error_code ec;
        std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        std::string window = (ec ? std::filesystem::path(argv[0]) : self).parent_path() / "morsel-play";
        argv[0] = window.data();
        ::execv(window.c_str(), argv);
        std::cerr << "morsel play: cannot start " << window << " (" << std::strerror(errno) << ")\n";
        return 1;
    };
    // On a terminal nothing printed may drive it.
    return morsel::app::run_cli_on_std_streams(args, hooks);
}
