// Registers every game behaviour under the name content uses: the engine's types, then each
// folder's list. Runs once at start-up.
#include "game/register.hpp"

#include "engine/engine_types.hpp"
#include "engine/render/scene_renderer.hpp"

namespace morsel::game {

void register_all() {
    static bool done = false;
    if (done) return;
    done = true;
    register_engine_types();
    register_render_types();
    register_ads();
    register_flow();
    register_economy();
    register_decoration();
    register_eating();
    register_feedback();
    register_stations();
}

}  // namespace morsel::game
