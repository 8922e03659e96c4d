// AffordLook: greys a buy button while the balance cannot pay its price, and gives it back its
// colour when it can. Only the look: the button still answers (a tap shows the not-enough-coins
// notice, as before).
#pragma once
#include "engine/ui.hpp"
#include "engine/world.hpp"

namespace morsel::game {

class AffordLook : public Behaviour {
public:
    Ref<Image> image;  // the button's face
    int price = 0;
    Color dim{0.55f, 0.55f, 0.55f, 1};

    Color normal{1, 1, 1, 1};  // the face's own colour, read at the start
    bool affordable = true;

    void on_start() override;
    void on_frame_tick() override;
};

void register_AffordLook();

}  // namespace morsel::game
