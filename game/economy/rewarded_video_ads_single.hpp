// A rewarded video that triples the pay per bite or unlocks one item for good.
#pragma once
#include "engine/world.hpp"

namespace morsel {
class Button;
}  // namespace morsel

namespace morsel::game {

class RewardedVideoAdsSingle : public Behaviour {
public:
    std::string rewardUniqID;
    Ref<Button> parentButton;
    bool isincome = true;

    void on_start() override;
    void ShowRewardedVideo();
    void CompleteMethod(bool result);
};

void register_RewardedVideoAdsSingle();

}  // namespace morsel::game
