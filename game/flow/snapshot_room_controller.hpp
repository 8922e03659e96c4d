// The snapshot room: shows the day's dish, puts it in the girl's hand, moves the camera to the
// photo pose and, at the next button, advances the day and opens the loading panel. It does not
// run the stars or the photo. Runs at scene start and in operations bound to content.
#pragma once
#include "engine/world.hpp"

namespace morsel::game {

class SnapshotRoomController : public Behaviour {
public:
    Ref<Object> sandwich, meat, cheese;
    Ref<Object> hand;
    Ref<Object> handpivot;  // its local position is the dish's place in the hand

    // The day has been advanced in this visit: a second press of next must not do it again.
    bool dayadvanced = false;

    void on_start() override;
    void setFoodChild();
    void takeSS();
    void callTakeScreenShot();
    void loadNextScene();
};

void register_SnapshotRoomController();

}  // namespace morsel::game
