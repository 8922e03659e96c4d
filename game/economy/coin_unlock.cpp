// Lifecycle calls, button operations and ad completion steps; nothing runs per frame.
#include "game/economy/coin_unlock.hpp"

#include "engine/components.hpp"
#include "engine/services/services.hpp"
#include "engine/tween.hpp"
#include "engine/ui.hpp"
#include "game/common.hpp"
#include "game/context.hpp"
#include "game/feedback/vibration_manager.hpp"
#include "game/keys.hpp"

namespace morsel::game {

// The kWatched mark is written by RewardedVideoAdsSingle::CompleteMethod when it is not in income
// mode, so both objects must carry the same rewardUniqID. An empty id counts as not watched and
// leaves the object showing and the button as it was.
void CoinUnlock::on_start() {
    if (rewardUniqID.empty() || read_named_string(world(), rewardUniqID) != kWatched) return;
    object().set_active(false);
    if (auto* b = parentButton.get()) b->interactable = true;
}

void register_CoinUnlock() {
    registry()
        .add<CoinUnlock>("CoinUnlock")
        .field("rewardUniqID", &CoinUnlock::rewardUniqID)
        .field("parentButton", &CoinUnlock::parentButton)
        .op("OnClicked", &CoinUnlock::OnClicked);
}

}  // namespace morsel::game
