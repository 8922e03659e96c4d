// SparkleBurst: a ring of little stars that flies out of a screen element, twinkles and fades:
// when the element lands (its scale first reaches full size, as a star that grows in) and/or when
// it shows (then it also pops in from small with an overshoot). The sparkles are copies of a
// template, gone when they fade; nothing else is touched.
#pragma once
#include <string>

#include "engine/world.hpp"

namespace morsel::game {

class SparkleBurst : public Behaviour {
public:
    bool onLand = true;    // burst when the scale first reaches 1
    bool onShow = false;   // pop in and burst each time the object shows
    float popFrom = 0.4f;  // the scale a pop starts from
    int count = 8;
    float distance = 160;  // pixels the sparkles fly out
    float seconds = 0.7f;
    std::string sparkleTemplate = "sparkle";

    int bursts = 0;  // how many have gone off

    void on_enable() override;
    void on_frame_tick() override;
    void burst();

private:
    bool landed_ = false;
};

void register_SparkleBurst();

}  // namespace morsel::game
