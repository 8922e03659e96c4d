// Toast: a short note that shows for a moment and goes by itself ("Opening in your browser...",
// "Bought!"), so a tap whose effect is elsewhere still shows that it was taken. Shown by its
// operation, or when the object it watches goes (a lock that was bought). Game seconds.
#pragma once
#include "engine/world.hpp"

namespace morsel::game {

class Toast : public Behaviour {
public:
    Ref<Object> note;          // shown by show(), hidden `seconds` later
    float seconds = 1.5f;      // a second show() starts the time again
    Ref<Object> showWhenGone;  // shows once this, seen on screen, switches itself off

    bool watchedUp = false;  // the watched object was active at the last frame

    void show();
    void hide();
    void on_frame_tick() override;
};

void register_Toast();

}  // namespace morsel::game
