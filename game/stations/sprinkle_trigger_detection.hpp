// A sprinkle that lands on the cheese: when its collider begins a collision with the object named
// "paintableblend" it removes its own object. It moves nothing itself. Runs in the contact phase,
// after the physics step.
#pragma once
#include "engine/behaviour.hpp"

namespace morsel::game {

class SprinkleTriggerDetection : public Behaviour {
public:
    void on_collision_enter(Collider& other) override;
};

void register_SprinkleTriggerDetection();

}  // namespace morsel::game
