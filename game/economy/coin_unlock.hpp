// The visible state of a video-unlocked item: gone, and its button usable, once the video was
// watched.
#pragma once
#include "engine/world.hpp"

namespace morsel {
class Button;
}  // namespace morsel

namespace morsel::game {

class CoinUnlock : public Behaviour {
public:
    std::string rewardUniqID;
    Ref<Button> parentButton;

    void on_start() override;
    void OnClicked() {}
};

void register_CoinUnlock();

}  // namespace morsel::game
