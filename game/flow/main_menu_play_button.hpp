// The main menu's play button: opens the reception.
#pragma once
#include "engine/world.hpp"
#include "game/ads/app_open_ad_controller.hpp"
#include "game/ads/app_open_ad_waiter.hpp"
#include "game/ads/consent_panel.hpp"

namespace morsel::game {

class MainMenuPlayButton : public Behaviour {
public:
    void play();
};

void register_MainMenuPlayButton();

}  // namespace morsel::game
