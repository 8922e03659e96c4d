// Lifecycle calls, button operations and ad completion steps; nothing runs per frame.
#include "game/economy/coins.hpp"

#include "engine/components.hpp"
#include "engine/services.hpp"
#include "engine/tween.hpp"
#include "engine/ui.hpp"
#include "game/common.hpp"
#include "game/context.hpp"
#include "game/feedback/VibrationManager.hpp"
#include "game/keys.hpp"

namespace morsel::game {

// Null until a manager has claimed the slot in on_created, so callers have to check the result.
coinManager* coinManager::instance(World& w) { return game_context(w).coins.get(); }

void coinManager::on_created() { claim_first(game_context(world()).coins, this); }

// Adds to the stored counter with saturation, so a huge tally stops at the int limit instead of
// wrapping. The label is not touched; it follows at the next totalCoins.
void coinManager::addcoin(int coinamout) {
    write(world(), keys::counter, saturating_add(read(world(), keys::counter), coinamout));
    VibrationManager::Instance(world()).SoftVibration();
}

// Reads the store rather than a member, so it shows the right number whoever wrote the counter
// last.
void coinManager::totalCoins() {
    if (auto* o = coinTxt.get()) set_label(o, std::to_string(read(world(), keys::counter)));
}

// Takes about 0.4 seconds in all: 0.3 to reach the target and 0.1 to shrink, after which the
// coin's object is destroyed. With no target nothing happens and the coin stays.
void MoveCoinScript::moveCoin(Ref<Object> _transform) {
    Object* target = _transform.get();
    if (!target) return;
    // Parenting comes first because the move below is in local space: {0, 0, 0} is then the
    // target's own origin, and the coin keeps homing on it if the target moves.
    object().set_parent(target, true);
    auto& tw = world().tweens();
    // The callbacks run later and hold a Ref, not a pointer, so each can tell whether the coin has
    // gone in the meantime.
    Ref<Object> coin(&object());
    tw.scale(coin, {1, 1, 1}, 0.1f);
    tw.local_move(coin, {0, 0, 0}, 0.3f, {.on_complete = [coin] {
                      if (!coin) return;
                      // Started only on arrival, when the 0.1 second scale to full size is long
                      // over, so the two scale tweens do not overlap.
                      coin->world().tweens().scale(coin, {0, 0, 0}, 0.1f, {.on_complete = [coin] {
                                                       if (coin) coin->world().destroy(coin.get());
                                                   }});
                  }});
}

// A 1 stored under the object's name marks the lock as bought; the name must stay the same and be
// unique among locks.
void unlockSystem::on_start() {
    if (read_named_int(world(), object().name()) == 1) object().set_active(false);
}

// Refuses only when the balance is below the price: 120 coins at a price of 100 leave 20, and 100
// leave 0. A refusal writes nothing to the store.
void unlockSystem::clickUnlock(int coinVal) {
    int balance = read(world(), keys::totalbalance);
    if (balance < coinVal) {
        if (auto* p = dontenoughcoinpannel.get()) p->set_active(true);
        // Hides the panel again after 0.4 seconds, through disableDECPanel called by its name.
        invoke("disableDECPanel", 0.4f);
        return;
    }
    int left = balance - coinVal;
    write(world(), keys::totalbalance, left);
    if (auto* o = coinTxt.get()) set_label(o, std::to_string(left));
    write_named_int(world(), object().name(), 1);
    if (unlocksound && unlockclip) unlocksound->play_one_shot(unlockclip);
    object().set_active(false);
}

void unlockSystem::disableDECPanel() {
    if (auto* p = dontenoughcoinpannel.get()) p->set_active(false);
}

// Does nothing unless kWatched is stored under rewardUniqID, the mark that
// RewardedVideoAdsSingle::CompleteMethod leaves for an item unlock.
void CoinUnlock::on_start() {
    if (rewardUniqID.empty() || read_named_string(world(), rewardUniqID) != kWatched) return;
    object().set_active(false);
    if (auto* b = parentButton.get()) b->interactable = true;
}

// Restores an unlock from an earlier video. In income mode no mark is written, so the object stays
// available for another video.
void RewardedVideoAdsSingle::on_start() {
    if (rewardUniqID.empty() || read_named_string(world(), rewardUniqID) != kWatched) return;
    object().set_active(false);
    if (auto* b = parentButton.get()) b->interactable = true;
}

// The result arrives through a callback that may come after this object is gone; the Ref then
// gives null and the result is dropped.
void RewardedVideoAdsSingle::ShowRewardeVideo() {
    Ref<RewardedVideoAdsSingle> self(this);
    world().services().ads->show_rewarded(AdNetwork::Any, [self](bool completed) {
        if (auto* r = self.get()) r->CompleteMethod(completed);
    });
}

// A video that was not completed changes nothing. Otherwise isincome picks one of two rewards: the
// income is tripled, or the item is marked as watched and hidden.
void RewardedVideoAdsSingle::CompleteMethod(bool result) {
    if (!result) return;
    if (isincome) {
        log_info(world(), "reward giveen");
        // Each completed video multiplies the stored value again, so 2 becomes 6 and then 18, held
        // at the int limit by the saturating product.
        int income = saturating_mul(read(world(), keys::income), 3);
        write(world(), keys::income, income);
        if (Object* o = world().find("totalamounttext")) set_label(o, std::to_string(income));
        return;
    }
    write_named_string(world(), rewardUniqID, kWatched);
    object().set_active(false);
}

// Captures a Ref instead of `this`, since the object may be destroyed while the video plays.
void RewardCoins::ShowRewardeVideo() {
    Ref<RewardCoins> self(this);
    world().services().ads->show_rewarded(AdNetwork::Any, [self](bool completed) {
        if (auto* r = self.get()) r->CompleteMethod(completed);
    });
}

void register_coinManager() {
    registry()
        .add<coinManager>("coinManager")
        .field("coinTxt", &coinManager::coinTxt)
        .op("addcoin", &coinManager::addcoin)
        .op("totalCoins", &coinManager::totalCoins);
}

void register_MoveCoinScript() {
    registry().add<MoveCoinScript>("MoveCoinScript").op("moveCoin", &MoveCoinScript::moveCoin);
}

// The strings are what content refers to, so renaming a C++ member is harmless but changing a
// string is not.
void register_unlockSystem() {
    registry()
        .add<unlockSystem>("unlockSystem")
        .field("coinTxt", &unlockSystem::coinTxt)
        .field("dontenoughcoinpannel", &unlockSystem::dontenoughcoinpannel)
        .field("unlocksound", &unlockSystem::unlocksound)
        .field("unlockclip", &unlockSystem::unlockclip)
        .op("clickUnlock", &unlockSystem::clickUnlock)
        .op("disableDECPanel", &unlockSystem::disableDECPanel);
}

void register_CoinUnlock() {
    registry()
        .add<CoinUnlock>("CoinUnlock")
        .field("rewardUniqID", &CoinUnlock::rewardUniqID)
        .field("parentButton", &CoinUnlock::parentButton)
        .op("OnClicked", &CoinUnlock::OnClicked);
}

void register_RewardedVideoAdsSingle() {
    registry()
        .add<RewardedVideoAdsSingle>("RewardedVideoAdsSingle")
        .field("rewardUniqID", &RewardedVideoAdsSingle::rewardUniqID)
        .field("parentButton", &RewardedVideoAdsSingle::parentButton)
        .field("isincome", &RewardedVideoAdsSingle::isincome)
        .op("ShowRewardeVideo", &RewardedVideoAdsSingle::ShowRewardeVideo);
}

void register_RewardCoins() {
    registry().add<RewardCoins>("RewardCoins").op("ShowRewardeVideo", &RewardCoins::ShowRewardeVideo);
}

}  // namespace morsel::game
