// The boot scene: waits for the app-open ad (15 s online, 1 s offline, or until the ad closes),
// asks for the banner, and a second later opens the main menu.
#pragma once
#include "engine/world.hpp"
#include "game/ads/app_open_ad_controller.hpp"
#include "game/ads/app_open_ad_waiter.hpp"
#include "game/ads/consent_panel.hpp"

namespace morsel::game {

class Splash : public AppOpenAdWaiter {
public:
    bool over = false;
    bool _showappopen = false;
    Ref<AppOpenAdController> _appopen;

    void on_enable() override;
    void CallNewLevel();

    bool gave_up_waiting() const override { return _showappopen; }
    void app_open_ad_opened() override { over = true; }
    void app_open_ad_closed() override {
        over = true;
        CallNewLevel();
    }

    float f = 0;

private:
    Routine Call();
    Routine _call();
};

// Names the types for content; called from the folder's register.cpp.
void register_Splash();

}  // namespace morsel::game
