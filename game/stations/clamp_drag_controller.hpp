// Drags the sprinkle jar over the cheese within fixed world limits while the kitchen allows it,
// with a soft pulse every second drag frame. It never picks the jar up: the kitchen does.
// Runs in the pointer phase (press and drag on its own collider).
#pragma once
#include "engine/world.hpp"

namespace morsel::game {

class KitchenController;

class ClampDragController : public Behaviour {
public:
    // ---- authored ----
    float minX = -5, maxX = 10, minY = -5, maxY = 10, minz = 0, maxz = 0;
    Ref<KitchenController> kitchencontroller;

    // ---- state ----
    Vec3 lastMousePos{};
    int counter = 0;

    void on_pointer_press() override;
    void on_pointer_drag() override;
};

void register_ClampDragController();

}  // namespace morsel::game
