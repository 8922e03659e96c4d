// DragToMove: the drag-to-move touch component. While enabled, a press on a collision volume of
// its object (or of any object below it) grabs the object, and the object then follows the
// finger in the plane facing the main camera at the depth where it was grabbed. It does not
// rotate, clamp or throw. Runs in the frame tick, after the pointer phase.
#pragma once
#include "engine/behaviour.hpp"

namespace morsel {

// Called by register_engine_types().
void register_drag_types();

class DragToMove : public Behaviour {
public:
    void on_frame_tick() override;
    void on_disable() override { dragging_ = false; }
    bool dragging() const { return dragging_; }

private:
    friend void register_drag_types();
    bool dragging_ = false;
    float depth_ = 0;  // world units along the camera's forward
    Vec3 offset_{};    // from the finger's world point to the object's position
};

}  // namespace morsel
