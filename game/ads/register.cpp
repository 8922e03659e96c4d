// The ads folder's list of behaviour types: each registers itself in its own .cpp. A new
// type adds one call here. Runs once at start-up, from register_all().
#include "game/register.hpp"

#include "game/ads/ads_handler.hpp"

#include "game/ads/app_open_ad_controller.hpp"
#include "game/ads/app_open_ad_waiter.hpp"
#include "game/ads/consent_panel.hpp"
#include "game/ads/gif_ad_strip.hpp"
#include "game/ads/local_ads_banner.hpp"
#include "game/ads/remove_banner_on_awake.hpp"
#include "game/ads/video_ads_script.hpp"

namespace morsel::game {

void register_ads() {
    register_AdsHandler();
    register_RemoveBannerOnAwake();
    register_AppOpenAdController();
    register_ConsentPanel();
    register_LocalAdsBanner();
    register_GifAdStrip();
    register_VideoAdsScript();
}

}  // namespace morsel::game
