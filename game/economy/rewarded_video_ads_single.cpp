// Lifecycle calls, button operations and ad completion steps; nothing runs per frame.
#include "game/economy/rewarded_video_ads_single.hpp"

#include "engine/components.hpp"
#include "engine/services/services.hpp"
#include "engine/tween.hpp"
#include "engine/ui.hpp"
#include "game/common.hpp"
#include "game/context.hpp"
#include "game/feedback/vibration_manager.hpp"
#include "game/keys.hpp"

namespace morsel::game {

// Only an item unlock leaves the kWatched mark, so an object in income mode shows again at the
// next start. An empty id is treated as not watched.
void RewardedVideoAdsSingle::on_start() {
    if (rewardUniqID.empty() || read_named_string(world(), rewardUniqID) != kWatched) return;
    object().set_active(false);
    if (auto* b = parentButton.get()) b->interactable = true;
}

// The callback holds a Ref, so a result that comes after the object is destroyed is dropped.
void RewardedVideoAdsSingle::ShowRewardedVideo() {
    Ref<RewardedVideoAdsSingle> self(this);
    world().services().ads->show_rewarded(AdNetwork::Any, [self](bool completed) {
        if (auto* r = self.get()) r->CompleteMethod(completed);
    });
}

// An unfinished video gives nothing. In income mode the method returns before the mark is written,
// which keeps the offer repeatable.
void RewardedVideoAdsSingle::CompleteMethod(bool result) {
    if (!result) return;
    if (isincome) {
        log_info(world(), "reward giveen");
        // Works on the stored value, so rewards compound: 5 becomes 15, then 45, up to the int
        // limit.
        int income = saturating_mul(read(world(), keys::income), 3);
        write(world(), keys::income, income);
        if (Object* o = world().find("totalamounttext")) set_label(o, std::to_string(income));
        return;
    }
    write_named_string(world(), rewardUniqID, kWatched);
    object().set_active(false);
}

void register_RewardedVideoAdsSingle() {
    registry()
        .add<RewardedVideoAdsSingle>("RewardedVideoAdsSingle")
        .field("rewardUniqID", &RewardedVideoAdsSingle::rewardUniqID)
        .field("parentButton", &RewardedVideoAdsSingle::parentButton)
        .field("isincome", &RewardedVideoAdsSingle::isincome)
        .op("ShowRewardeVideo", &RewardedVideoAdsSingle::ShowRewardedVideo);
}

}  // namespace morsel::game
