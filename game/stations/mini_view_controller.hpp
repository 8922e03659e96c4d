// Switches the talking character beside a station back to its idle form. Called by authored
// content (an animation event or a button) when a voice-over line has been spoken.
#pragma once
#include "engine/world.hpp"

namespace morsel::game {

class MiniViewController : public Behaviour {
public:
    Ref<Object> lipseobj, normalobj;
    void deactiveSmile();
};

void register_MiniViewController();

}  // namespace morsel::game
