// Registers the engine's own component types under the names content uses. Runs once, before
// content is loaded; no frame phase.
#include "engine/engine_types.hpp"

#include "engine/physics.hpp"
#include "engine/tween_animation.hpp"

#include "engine/components.hpp"
#include "engine/drag_move.hpp"
#include "engine/lifetime.hpp"
#include "engine/ui.hpp"

namespace morsel {

void register_engine_types() {
    static bool done = false;
    if (done) return;
    done = true;
    register_ui_types();
    register_component_types();
    register_physics_types();
    register_tween_types();
    register_drag_types();
    register_lifetime_types();
}

}  // namespace morsel
