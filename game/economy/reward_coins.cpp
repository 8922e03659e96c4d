// Lifecycle calls, button operations and ad completion steps; nothing runs per frame.
#include "game/economy/reward_coins.hpp"

#include "engine/components.hpp"
#include "engine/services/services.hpp"
#include "engine/tween.hpp"
#include "engine/ui.hpp"
#include "game/common.hpp"
#include "game/context.hpp"
#include "game/feedback/vibration_manager.hpp"
#include "game/keys.hpp"

namespace morsel::game {

// The video reports back later, perhaps after this object is gone, so the callback holds a Ref and
// skips the call when it is empty.
void RewardCoins::ShowRewardedVideo() {
    Ref<RewardCoins> self(this);
    world().services().ads->show_rewarded(AdNetwork::Any, [self](bool completed) {
        if (auto* r = self.get()) r->CompleteMethod(completed);
    });
}

// The op string is spelled differently from the method; content calls it by the string.
void register_RewardCoins() {
    registry().add<RewardCoins>("RewardCoins").op("ShowRewardeVideo", &RewardCoins::ShowRewardedVideo);
}

}  // namespace morsel::game
