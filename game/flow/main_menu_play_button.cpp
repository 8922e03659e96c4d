// Runs in lifecycle calls, routines and tween completion steps; never per frame.
#include "game/flow/main_menu_play_button.hpp"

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

void MainMenuPlayButton::play() { world().load_scene(scenes::Reception); }

void register_MainMenuPlayButton() {
    registry().add<MainMenuPlayButton>("mainMenu").op("play", &MainMenuPlayButton::play);
}

}  // namespace morsel::game
