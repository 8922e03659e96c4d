// PrefLabel: a label that shows a stored number as it changes (the balance on a screen that
// spends it), hidden while another view that shows its own is up.
#pragma once
#include <string>

#include "engine/ui.hpp"
#include "engine/world.hpp"

namespace morsel::game {

class PrefLabel : public Behaviour {
public:
    Ref<Text> label;
    std::string key;             // an integer key of the store
    Ref<Object> hideWhenActive;  // while this is up, the label's object hides
    Ref<Object> shown;           // what shows and hides (the label's panel); the label's object if none

    void on_frame_tick() override;
};

void register_PrefLabel();

}  // namespace morsel::game
