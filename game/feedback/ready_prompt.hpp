// ReadyPrompt: shows an instruction only while the thing it names can take the gesture (active,
// its collider switched on), so "Tap the knife" waits for the knife to stop sliding in and goes
// once the tap is taken.
#pragma once
#include "engine/world.hpp"

namespace morsel::game {

class ReadyPrompt : public Behaviour {
public:
    Ref<Object> prompt;  // the instruction's object
    Ref<Object> target;  // what it asks the player to tap

    void on_frame_tick() override;
};

void register_ReadyPrompt();

}  // namespace morsel::game
