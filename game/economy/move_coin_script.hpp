// A coin that flies into a target, shrinks and is gone.
#pragma once
#include "engine/world.hpp"

namespace morsel::game {

class MoveCoinScript : public Behaviour {
public:
    void moveCoin(Ref<Object> _transform);
};

void register_MoveCoinScript();

}  // namespace morsel::game
