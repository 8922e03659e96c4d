// LandingSpot: keeps a growing layer (the sprinkle coating) centred under what pours onto it,
// as far as its size lets it stay on the area below (the cheese), while that pour's particles
// play. So the coating starts where the sprinkles land and, grown to the area's size, covers it
// all. Only the layer's place along x and z moves; its size is left to whatever grows it.
#pragma once
#include "engine/world.hpp"

namespace morsel::game {

class LandingSpot : public Behaviour {
public:
    Ref<Object> pour;  // the object whose particle effect pours (the jar's mouth)
    Ref<Object> area;  // the box the layer lies on; its scale is its size
    float follow = 8;  // how quickly the layer catches up, per second

    void on_frame_tick() override;
};

void register_LandingSpot();

}  // namespace morsel::game
