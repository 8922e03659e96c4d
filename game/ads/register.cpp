// The ads folder's list of behaviour types: each registers itself in its own .cpp. A new
// type adds one call here. Runs once at start-up, from register_all().
#include "game/register.hpp"

#include "game/ads/AdsHandler.hpp"
#include "game/ads/AppOpenAdController.hpp"
#include "game/ads/promotions.hpp"

namespace morsel::game {

void register_ads() {
    register_AdsHandler();
    register_RemoveBannerOnAwake();
    register_AppOpenAdController();
    register_consentScript();
    register_LocalAdsBanner();
    register_gifAds();
    register_VideoAdsScript();
}

}  // namespace morsel::game
