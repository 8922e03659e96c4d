// Calm bubbles: while the pointer is held, a timer counts periods of `delay` seconds and every
// second period makes a bubble from the template and adds 2 to "coin". It never removes bubbles.
// Runs in the physics tick; the timer stands still while the pointer is up.
#pragma once
#include "engine/world.hpp"

namespace morsel::game {

class CalmnessCartoonInstantiateController : public Behaviour {
public:
    Ref<Object> calmnesscartoonprefab;  // the bubble template

    float time = 0;   // seconds left in the current period
    float delay = 1;  // the period, in seconds
    float counter = 0;

    void on_physics_tick() override;

private:
    void make_bubble();
};

// Names the type for content; called from the folder's register.cpp.
void register_CalmnessCartoonInstantiateController();

}  // namespace morsel::game
