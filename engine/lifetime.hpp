// Lifetime: destroys its object once it has lived `seconds` of game time, for things made over and
// over during play (a bubble, a spark) that would otherwise pile up until the scene ends. Counts
// in the frame tick, from the object's first frame.
#pragma once
#include "engine/behaviour.hpp"

namespace morsel {

// Called by register_engine_types().
void register_lifetime_types();

class Lifetime : public Behaviour {
public:
    float seconds = 1;  // authored, game seconds
    void on_frame_tick() override;

private:
    friend void register_lifetime_types();
    float age_ = 0;
};

}  // namespace morsel
