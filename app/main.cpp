// The `morsel` executable: hands its arguments to the command line (app/cli.hpp) with the real
// modules wired in (app/host.cpp). Runs once; the frame loop is in the runner or the window.
#include <iostream>
#include <string>
#include <vector>

#include "app/cli.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return morsel::app::run_cli(args, morsel::app::default_hooks(), std::cout, std::cerr);
}
