// Drags one piece of food: the pointer's movement since the last press or drag event moves the
// piece's local position (0.002 per pixel), vertical movement lifting it and taking it deeper, each
// within its limits. It does not pick pieces or decide bites (EatingController does).
// Runs in the pointer phase, on presses and drags on the piece's own collision volume.
#pragma once
#include "engine/world.hpp"

namespace morsel::game {

class EatingDragClamp : public Behaviour {
public:
    static constexpr float kUnitsPerPixel = 0.002f;
    static constexpr float kMaxY = 3;

    float minY = -0.318f;
    float minz = -0.142f;
    float maxz = 0.383f;

    Vec3 lastMousePos{};  // screen pixels, y from the bottom

    void on_pointer_press() override;
    void on_pointer_drag() override;
};

// Names the type for content; called from the folder's register.cpp.
void register_EatingDragClamp();

}  // namespace morsel::game
