// The flow folder's list of behaviour types: each registers itself in its own .cpp. A new
// type adds one call here. Runs once at start-up, from register_all().
#include "game/register.hpp"

#include "game/flow/Splash.hpp"

namespace morsel::game {

void register_flow() {
    register_Splash();
    register_mainMenu();
    register_MainMenuController();
    register_FadeScreenLodingScreen();
    register_GirlSceneHandler();
    register_privacy();
}

}  // namespace morsel::game
