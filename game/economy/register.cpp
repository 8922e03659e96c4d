// The economy folder's list of behaviour types: each registers itself in its own .cpp. A new
// type adds one call here. Runs once at start-up, from register_all().
#include "game/register.hpp"

#include "game/economy/afford_look.hpp"
#include "game/economy/coin_burst.hpp"
#include "game/economy/coin_lock.hpp"
#include "game/economy/coin_unlock.hpp"
#include "game/economy/coin_wallet.hpp"
#include "game/economy/move_coin_script.hpp"
#include "game/economy/pref_label.hpp"
#include "game/economy/reward_coins.hpp"
#include "game/economy/rewarded_video_ads_single.hpp"

namespace morsel::game {

void register_economy() {
    register_CoinWallet();
    register_MoveCoinScript();
    register_CoinLock();
    register_CoinUnlock();
    register_RewardedVideoAdsSingle();
    register_RewardCoins();
    register_AffordLook();
    register_PrefLabel();
    register_CoinBurst();
}

}  // namespace morsel::game
