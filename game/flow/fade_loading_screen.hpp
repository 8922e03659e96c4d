// The fade loading panel: fill to 0.7 over 2 s, ask for the cycle's interstitial, fill to 1 over 1
// s, then load the decoration scene.
#pragma once
#include "engine/world.hpp"
#include "game/ads/app_open_ad_controller.hpp"
#include "game/ads/app_open_ad_waiter.hpp"
#include "game/ads/consent_panel.hpp"

namespace morsel {
class Image;
}

namespace morsel::game {

class FadeLoadingScreen : public Behaviour {
public:
    Ref<Image> fillbar;
    void on_start() override;

private:
    void LoadAd();
    void SceneLoad();
};

void register_FadeLoadingScreen();

}  // namespace morsel::game
