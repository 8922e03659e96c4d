// Hides the banner while the panel that carries it is shown; also under the name older content
// spells.
#pragma once
#include "engine/world.hpp"

namespace morsel::game {

class RemoveBannerOnAwake : public Behaviour {
public:
    void on_enable() override;
    void on_disable() override;
};

class RemoveBannerOnAwakeOldSpelling : public RemoveBannerOnAwake {};

void register_RemoveBannerOnAwake();

}  // namespace morsel::game
