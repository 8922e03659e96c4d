// Toast: a short note that shows for a moment and goes by itself ("Opening in your browser..."),
// so a tap whose effect is outside the game still shows that it was taken. Game seconds.
#pragma once
#include "engine/world.hpp"

namespace morsel::game {

class Toast : public Behaviour {
public:
    Ref<Object> note;      // shown by show(), hidden `seconds` later
    float seconds = 1.5f;  // a second show() starts the time again

    void show();
    void hide();
};

void register_Toast();

}  // namespace morsel::game
