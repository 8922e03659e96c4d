// The flow folder's list of behaviour types: each registers itself in its own .cpp. A new
// type adds one call here. Runs once at start-up, from register_all().
#include "game/register.hpp"

#include "game/flow/cleaning_leveling.hpp"
#include "game/flow/fade_loading_screen.hpp"
#include "game/flow/girl_scene_handler.hpp"
#include "game/flow/girl_shirt_color_manager.hpp"
#include "game/flow/main_menu_controller.hpp"
#include "game/flow/main_menu_play_button.hpp"
#include "game/flow/packing_script.hpp"
#include "game/flow/photo_capture.hpp"
#include "game/flow/privacy_link.hpp"
#include "game/flow/snapshot_room_controller.hpp"
#include "game/flow/sound_settings.hpp"
#include "game/flow/splash.hpp"

namespace morsel::game {

void register_flow() {
    register_Splash();
    register_MainMenuPlayButton();
    register_MainMenuController();
    register_FadeLoadingScreen();
    register_GirlSceneHandler();
    register_PrivacyLink();
    register_SnapshotRoomController();
    register_PackingScript();
    register_PhotoCapture();
    register_GirlShirtColorManager();
    register_CleaningLeveling();
    register_SoundSettings();
}

}  // namespace morsel::game
