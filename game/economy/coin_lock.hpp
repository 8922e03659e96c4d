// A lock bought with the spendable balance; its object's name is its key.
#pragma once
#include "engine/world.hpp"

namespace morsel::game {

class CoinLock : public Behaviour {
public:
    Ref<Object> coinTxt;  // a label, optional
    Ref<Object> not_enough_coins_panel;
    Ref<AudioSource> unlocksound;  // optional: plays `unlockclip` once an item is bought
    ClipRef unlockclip;

    void on_start() override;
    void clickUnlock(int coinVal);
    void disableDECPanel();
};

void register_CoinLock();

}  // namespace morsel::game
