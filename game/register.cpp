#include "game/register.hpp"

namespace morsel::game {

void register_all() {
    static bool done = false;
    if (done) return;
    done = true;
}

}  // namespace morsel::game
