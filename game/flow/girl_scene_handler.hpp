// The reception's food choice: keeps the dish picked and loads the decoration behind a loading bar.
#pragma once
#include "engine/world.hpp"
#include "game/ads/app_open_ad_controller.hpp"
#include "game/ads/app_open_ad_waiter.hpp"
#include "game/ads/consent_panel.hpp"

namespace morsel {
class Image;
}

namespace morsel::game {

class GirlSceneHandler : public Behaviour {
public:
    Ref<Image> fillbar;
    Ref<Object> mainselection;
    Ref<Object> loadingcanvas;
    void on_start() override;
    void selectFood(std::string foodname);

private:
    void fill_then_load();
};

void register_GirlSceneHandler();

}  // namespace morsel::game
