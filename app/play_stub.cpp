// Stand-in for the window: this build has none, so `morsel play` explains that and fails.
// The window module replaces this file with the real run_play.
#include <iostream>

#include "app/play.hpp"

namespace morsel::app {

int run_play(const PlayOptions&) {
    std::cerr << "morsel play: no window support in this build; use 'morsel run'\n";
    return 1;
}

}  // namespace morsel::app
