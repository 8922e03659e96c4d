// Coins and unlocks: the coin tally and its label, the flying coin, coin locks and video locks,
// and the rewarded videos that triple the pay per bite or unlock an item.
#pragma once
#include "engine/world.hpp"

namespace morsel {
class Text;
class Button;
}  // namespace morsel

namespace morsel::game {

class coinManager : public Behaviour {
public:
    Ref<Object> coinTxt;  // a label, optional
    // The world's first one, while it lives; nullptr when there is none.
    static coinManager* instance(World& w);

    void on_created() override;
    void on_start() override { totalCoins(); }
    void addcoin(int coinamout);
    void totalCoins();
};

// A coin that flies into a target, shrinks and is gone.
class MoveCoinScript : public Behaviour {
public:
    void moveCoin(Ref<Object> _transform);
};

// A lock bought with the spendable balance; its object's name is its key.
class unlockSystem : public Behaviour {
public:
    Ref<Object> coinTxt;  // a label, optional
    Ref<Object> dontenoughcoinpannel;
    Ref<AudioSource> unlocksound;  // optional: plays `unlockclip` once an item is bought
    ClipRef unlockclip;

    void on_start() override;
    void clickUnlock(int coinVal);
    void disableDECPanel();
};

// The visible state of a video-unlocked item.
class CoinUnlock : public Behaviour {
public:
    std::string rewardUniqID;
    Ref<Button> parentButton;

    void on_start() override;
    void OnClicked() {}
};

class RewardedVideoAdsSingle : public Behaviour {
public:
    std::string rewardUniqID;
    Ref<Button> parentButton;
    bool isincome = true;

    void on_start() override;
    void ShowRewardeVideo();
    void CompleteMethod(bool result);
};

class RewardCoins : public Behaviour {
public:
    void ShowRewardeVideo();
    void CompleteMethod(bool) {}
};

// Names the types for content; called from the folder's register.cpp.
void register_coinManager();
void register_MoveCoinScript();
void register_unlockSystem();
void register_CoinUnlock();
void register_RewardedVideoAdsSingle();
void register_RewardCoins();

}  // namespace morsel::game
