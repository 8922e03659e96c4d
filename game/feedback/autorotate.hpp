// Autorotate: turns its object at a constant speed, degrees per game second about each axis,
// about the object's own axes. It does nothing else. Runs in the frame tick.
#pragma once
#include "engine/world.hpp"

namespace morsel::game {

class Autorotate : public Behaviour {
public:
    Vec3 rotationSpeed{};
    bool localSpace = false;
    Ref<Object> Trans;  // its own object, cached when created

    void on_created() override { Trans = object().ref(); }
    void on_frame_tick() override;
};

void register_Autorotate();

}  // namespace morsel::game
