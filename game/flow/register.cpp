// The flow folder's list of behaviour types: each registers itself in its own .cpp. A new
// type adds one call here. Runs once at start-up, from register_all().
#include "game/register.hpp"

#include "game/flow/CleaningLeveling.hpp"
#include "game/flow/GirlShirtColorManager.hpp"
#include "game/flow/MinimumDemo.hpp"
#include "game/flow/PackingScript.hpp"
#include "game/flow/SSRoomController.hpp"
#include "game/flow/SoundSettings.hpp"
#include "game/flow/Splash.hpp"

namespace morsel::game {

void register_flow() {
    register_Splash();
    register_mainMenu();
    register_MainMenuController();
    register_FadeScreenLodingScreen();
    register_GirlSceneHandler();
    register_privacy();
    register_SSRoomController();
    register_PackingScript();
    register_MinimumDemo();
    register_GirlShirtColorManager();
    register_CleaningLeveling();
    register_SoundSettings();
}

}  // namespace morsel::game
