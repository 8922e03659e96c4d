// A rewarded video offered for coins.
#pragma once
#include "engine/world.hpp"

namespace morsel::game {

class RewardCoins : public Behaviour {
public:
    void ShowRewardedVideo();
    void CompleteMethod(bool) {}
};

void register_RewardCoins();

}  // namespace morsel::game
