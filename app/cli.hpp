// The `morsel` command line: subcommands, flags and their checks, and the prefs tool. Every
// argument is checked before anything is opened, so a bad command line never touches a store.
// Runs once at process start; the frame loop lives in the runner (runner.hpp) or the window.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

#include "app/host.hpp"

namespace morsel::app {

// The process exit status: 0 success, 1 a failed run or check, 2 a bad command line or scenario.
int run_cli(const std::vector<std::string>& args, const AppHooks& hooks, std::ostream& out, std::ostream& err);

// --content, else $MORSEL_CONTENT, else the content folder of the source tree this was built from.
std::string default_content_dir();
// $XDG_DATA_HOME/morsel/prefs.sqlite, else ~/.local/share/morsel/prefs.sqlite; empty without a home.
std::string default_prefs_path();

}  // namespace morsel::app
