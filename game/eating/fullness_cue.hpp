// FullnessCue: the meal's warnings made hard to miss. The fullness bar pulses red once she is
// nearly full, and overeating flashes the screen red as she turns away. Only looks: the meal's
// own state is read, never changed. Runs in the frame tick, on the player's clock.
#pragma once
#include "engine/ui.hpp"
#include "engine/world.hpp"

namespace morsel::game {

class FullnessCue : public Behaviour {
public:
    Ref<Image> bar;          // the fullness bar
    Ref<Image> flash;        // a full-screen image, clear until she overeats
    float nearFull = 0.75f;  // the bar's fill from which it pulses
    Color warn{0.9f, 0.2f, 0.15f, 1};

    Color normal{1, 1, 1, 1};  // the bar's own colour, read at the start
    bool wasVomit = false;
    float flashLeft = 0;  // seconds of the flash still to fade
    float phase = 0;

    void on_start() override;
    void on_frame_tick() override;
};

void register_FullnessCue();

}  // namespace morsel::game
