// The stations folder's list of behaviour types: each registers itself in its own .cpp. A new
// type adds one call here. Runs once at start-up, from register_all().
#include "game/register.hpp"

#include "game/stations/cheese_color_selection.hpp"
#include "game/stations/clamp_drag_controller.hpp"
#include "game/stations/cutting_controller.hpp"
#include "game/stations/kitchen_controller.hpp"
#include "game/stations/kitchen_prompt.hpp"
#include "game/stations/meat_slice_controller.hpp"
#include "game/stations/mini_view_controller.hpp"
#include "game/stations/nail_station.hpp"
#include "game/stations/sandwich_controller.hpp"
#include "game/stations/sprinkle_trigger_detection.hpp"
#include "game/stations/vegetable_cutting_scene_handler.hpp"

namespace morsel::game {

void register_stations() {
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
    register_NailStation();
}

}  // namespace morsel::game
