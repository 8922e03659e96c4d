// ScreenFade: fades its own screen element to an alpha, at the start or once another object
// shows, after a delay. A cover that fades away switches itself off, so it never sits over a
// screen it has uncovered. The way one screen hands over to the next without a cut.
#pragma once
#include "engine/world.hpp"

namespace morsel::game {

class ScreenFade : public Behaviour {
public:
    Ref<Object> after;  // begin once this is active; none: at the start
    float delay = 0;
    float seconds = 0.4f;
    float to = 0;  // the alpha it ends at

    bool started = false;

    void on_start() override;
    void on_frame_tick() override;

private:
    void begin();
};

void register_ScreenFade();

}  // namespace morsel::game
