// The eating folder's list of behaviour types: each registers itself in its own .cpp. A new
// type adds one call here. Runs once at start-up, from register_all().
#include "game/register.hpp"

#include "game/eating/calmness_cartoon_instantiate_controller.hpp"
#include "game/eating/cheese_colour_pieces.hpp"
#include "game/eating/eating_controller.hpp"
#include "game/eating/eating_drag_clamp.hpp"
#include "game/eating/fullness_cue.hpp"
#include "game/eating/meal_stand_in.hpp"
#include "game/eating/open_mouth_trig_detection.hpp"

namespace morsel::game {

void register_eating() {
    register_CalmnessCartoonInstantiateController();
    register_CheeseColourPieces();
    register_EatingController();
    register_EatingDragClamp();
    register_FullnessCue();
    register_MealStandIn();
    register_OpenMouthTrigDetection();
}

}  // namespace morsel::game
