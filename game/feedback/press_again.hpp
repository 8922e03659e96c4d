// PressAgain: a hold button that comes back while the finger is still down does not take that
// press (the station ended it). Until the finger lifts, its note says so plainly.
#pragma once
#include "engine/world.hpp"

namespace morsel::game {

class PressAgain : public Behaviour {
public:
    Ref<Object> button;  // the hold button that goes and comes back
    Ref<Object> note;    // "let go, then hold again", over it

    bool waslive = false;  // the button was showing last frame
    bool stale = false;    // the finger now down went down before the button came back

    void on_frame_tick() override;
};

void register_PressAgain();

}  // namespace morsel::game
