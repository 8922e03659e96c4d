// The economy folder's list of behaviour types: each registers itself in its own .cpp. A new
// type adds one call here. Runs once at start-up, from register_all().
#include "game/register.hpp"

#include "game/economy/AffordLook.hpp"
#include "game/economy/MethodController.hpp"
#include "game/economy/PrefLabel.hpp"
#include "game/economy/coins.hpp"

namespace morsel::game {

void register_economy() {
    register_coinManager();
    register_MoveCoinScript();
    register_unlockSystem();
    register_CoinUnlock();
    register_RewardedVideoAdsSingle();
    register_RewardCoins();
    register_MethodController();
    register_AffordLook();
    register_PrefLabel();
}

}  // namespace morsel::game
