// Holds its own references to the three mouth meshes and notices pieces entering and leaving the
// mouth trigger without changing anything: the mouth is driven by EatingController alone.
// Runs after the physics step, on trigger contacts of its own object.
#pragma once
#include "engine/world.hpp"

namespace morsel::game {

class OpenMouthTrigDetection : public Behaviour {
public:
    Ref<Object> eatanim1, eatanim2, eatanim3;
    int blendvalmouthopen = 0;

    void on_trigger_enter(Collider&) override {}
    void on_trigger_exit(Collider&) override {}
};

// Names the type for content; called from the folder's register.cpp.
void register_OpenMouthTrigDetection();

}  // namespace morsel::game
