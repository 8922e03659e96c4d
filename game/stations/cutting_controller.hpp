// The final cut of every slicing station: while the knife-down button is held the knife sinks,
// the halves turn apart and the character's smile ramps up; at `ylimit` the halves play their
// parting animations and, 2.3 s later, the station pays 100 and loads "Room". It does not show its
// button: the station's knife presentation does. Runs in the frame tick, the physics tick (the
// transition fill), the blend routine and the delayed call `changeView`.
#pragma once
#include "engine/components.hpp"
#include "engine/world.hpp"

namespace morsel::game {

class CuttingController : public Behaviour {
public:
    // ---- authored ----
    Ref<Object> knife;
    Ref<Object> cheezleftpiece, cheezrightpiece;  // each with a TweenAnimation played after the cut
    Ref<Object> knifecuttingindicator;            // may be none
    float ylimit = 0;                             // world height at which the knife is through
    float rotval = 0;                             // degrees per frame the halves turn apart
    Ref<Object> smilecharacter;                   // skinned mesh (shapes 0 and 2) with an animator
    Ref<Object> scenecanvas, miniView, transitionimage;
    bool ischeese = false;
    bool shouldtransit = false;

    // ---- state ----
    bool knifedown = false;
    int counter = 0;

    void knifeDown();
    void knifUp();
    void changeView();
    void enableEating();

    void on_frame_tick() override;
    void on_physics_tick() override;

private:
    Routine blendplay();
    AudioSource* cutting_sound() const;
};

void register_CuttingController();

}  // namespace morsel::game
