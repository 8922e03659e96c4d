// The cooking folder's list of behaviour types: each registers itself in its own .cpp. A new
// type adds one call here. Runs once at start-up, from register_all().
#include "game/register.hpp"

#include "game/cooking/CheeseColorSelection.hpp"
#include "game/cooking/ClampDragController.hpp"
#include "game/cooking/CuttingController.hpp"
#include "game/cooking/KitchenController.hpp"
#include "game/cooking/KitchenPrompt.hpp"
#include "game/cooking/MeatSliceController.hpp"
#include "game/cooking/MiniViewController.hpp"
#include "game/cooking/SandwichController.hpp"
#include "game/cooking/SprinkleTriggerDetection.hpp"
#include "game/cooking/VegetableCuttingSceneHandler.hpp"

namespace morsel::game {

void register_cooking() {
    register_KitchenController();
    register_CuttingController();
    register_ClampDragController();
    register_MiniViewController();
    register_CheeseColorSelection();
    register_SandwichController();
    register_VegetableCuttingSceneHandler();
    register_SprinkleTriggerDetection();
    register_KitchenPrompt();
    register_MeatSliceController();
}

}  // namespace morsel::game
