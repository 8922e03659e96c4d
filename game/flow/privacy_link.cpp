// Runs in lifecycle calls, routines and tween completion steps; never per frame.
#include "game/flow/privacy_link.hpp"

#include "engine/services/services.hpp"
#include "engine/ui.hpp"
#include "game/ads/ads_handler.hpp"
#include "game/ads/app_open_ad_controller.hpp"
#include "game/ads/app_open_ad_waiter.hpp"
#include "game/ads/consent_panel.hpp"
#include "game/ads/remove_banner_on_awake.hpp"
#include "game/common.hpp"
#include "game/keys.hpp"
#include "game/scenes.hpp"

namespace morsel::game {

// The services as a whole and the browser within them can each be absent; in either case the press
// does nothing.
void PrivacyLink::clickPrivacy() {
    if (world().has_services() && world().services().browser) world().services().browser->open(privacyUrl);
}

void register_PrivacyLink() {
    // The address is set from outside the code, so the registration attaches a check that hands it
    // to check_link together with the error list. clickPrivacy passes the string on as it is.
    registry()
        .add<PrivacyLink>("privacy")
        .field("privacyUrl", &PrivacyLink::privacyUrl)
        .error_check(
            [](const PrivacyLink& c, std::vector<std::string>& e) { check_link("privacyUrl", c.privacyUrl, e); })
        .op("clickPrivacy", &PrivacyLink::clickPrivacy);
}

}  // namespace morsel::game
