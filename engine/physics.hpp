// Collision volumes, rigid bodies, contacts and raycasts (being written).
#pragma once
#include "engine/object.hpp"
namespace morsel {
class World;
class Collider : public Component {};
class Physics {
public:
    explicit Physics(World& w) : world_(w) {}
    // One fixed step of `dt` game seconds; contacts found are delivered after it.
    void step(float dt) { (void)dt; }
    // Nearest switched-on volume of an active object under a screen point (top-left pixels).
    Collider* raycast_screen(float x, float y) { (void)x, (void)y; return nullptr; }
    void clear() {}

private:
    World& world_;
};
}  // namespace morsel
