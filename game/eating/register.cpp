// The eating folder's list of behaviour types: each registers itself in its own .cpp. A new
// type adds one call here. Runs once at start-up, from register_all().
#include "game/register.hpp"

#include "game/eating/CalmnessCartoonInstantiateController.hpp"
#include "game/eating/EatingController.hpp"
#include "game/eating/EatingDragClamp.hpp"
#include "game/eating/FullnessCue.hpp"
#include "game/eating/MealStandIn.hpp"
#include "game/eating/OpenMouthTrigDetection.hpp"

namespace morsel::game {

void register_eating() {
    register_CalmnessCartoonInstantiateController();
    register_EatingController();
    register_EatingDragClamp();
    register_FullnessCue();
    register_MealStandIn();
    register_OpenMouthTrigDetection();
}

}  // namespace morsel::game
