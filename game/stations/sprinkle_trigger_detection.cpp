// A sprinkle landing on the cheese (see SprinkleTriggerDetection.hpp). Runs in the contact phase.
#include "game/stations/sprinkle_trigger_detection.hpp"

#include "engine/physics.hpp"
#include "engine/registry.hpp"
#include "engine/world.hpp"

namespace morsel::game {

void SprinkleTriggerDetection::on_collision_enter(Collider& other) {
    if (other.object().name() == "paintableblend") world().destroy(&object());
}

void register_SprinkleTriggerDetection() { registry().add<SprinkleTriggerDetection>("SprinkleTriggerDetection"); }

}  // namespace morsel::game
