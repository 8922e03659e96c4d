// The privacy policy link: opens its address in the browser.
#pragma once
#include "engine/world.hpp"
#include "game/ads/app_open_ad_controller.hpp"
#include "game/ads/app_open_ad_waiter.hpp"
#include "game/ads/consent_panel.hpp"

namespace morsel::game {

class PrivacyLink : public Behaviour {
public:
    std::string privacyUrl;  // a setting in content
    void clickPrivacy();
};

void register_PrivacyLink();

}  // namespace morsel::game
