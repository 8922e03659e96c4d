// The main menu: shows the balance and the day, and reloads its scene on demand.
#pragma once
#include "engine/world.hpp"
#include "game/ads/app_open_ad_controller.hpp"
#include "game/ads/app_open_ad_waiter.hpp"
#include "game/ads/consent_panel.hpp"

namespace morsel::game {

class MainMenuController : public Behaviour {
public:
    void on_start() override;
    void loadscene();
};

void register_MainMenuController();

}  // namespace morsel::game
