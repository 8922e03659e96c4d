// Runs in lifecycle calls, routines and tween completion steps; never per frame.
#include "game/flow/main_menu_controller.hpp"

#include "engine/services/services.hpp"
#include "engine/ui.hpp"
#include "game/ads/ads_handler.hpp"
#include "game/ads/app_open_ad_controller.hpp"
#include "game/ads/app_open_ad_waiter.hpp"
#include "game/ads/consent_panel.hpp"
#include "game/ads/remove_banner_on_awake.hpp"
#include "game/common.hpp"
#include "game/keys.hpp"
#include "game/scenes.hpp"

namespace morsel::game {

void MainMenuController::on_start() {
    // Both labels are looked up by object name, and a scene that lacks one simply skips it.
    if (Object* o = world().find("totalamounttext")) set_label(o, std::to_string(read(world(), keys::totalbalance)));
    // The stored count starts from zero but the label starts from one: a stored 0 shows "1". The
    // saturating add keeps a stored INT_MAX from overflowing.
    if (Object* o = world().find("levelcounter"))
        set_label(o, std::to_string(saturating_add(read(world(), keys::days), 1)));
}

// Passing the current scene's own name restarts whichever scene this object sits in.
void MainMenuController::loadscene() { world().load_scene(world().scene_name()); }

void register_MainMenuController() {
    registry().add<MainMenuController>("MainMenuController").op("loadscene", &MainMenuController::loadscene);
}

}  // namespace morsel::game
