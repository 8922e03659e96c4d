/*
 * Loads an app-open ad soon after the start and shows it only while scene 0 is active. The load
 * callback stores the ad, attaches its event handlers and tries to show it at once; on_frame_tick
 * repeats the attempt for as long as an ad is held and undecided. _appOpenShow ends all attempts
 * once it is set. The ad's opening and closing are passed on to the splash, which may be absent.
 */
#include "game/ads/app_open_ad_controller.hpp"

#include "game/common.hpp"

namespace morsel::game {

// The string matches the op name given in register_AppOpenAdController, so rename the two
// together.
void AppOpenAdController::init_() { invoke("LoadAllAdmobAds", 1.f); }

void AppOpenAdController::LoadAllAdmobAds() { LoadAppOpenAd(); }

void AppOpenAdController::LoadAppOpenAd() {
    Services& s = world().services();
    if (!s.platform->internet_reachable()) {
        log_warning(world(), "No internet connection. Cannot load ads.");
        return;
    }
    // The held ad is dropped before a new one is requested, so the frame tick cannot show the old
    // one while the load is running.
    if (appOpenAd_) {
        appOpenAd_->destroy();
        appOpenAd_.reset();
    }
    // The load can finish after the controller has gone, so the callback reaches it through a Ref.
    Ref<AppOpenAdController> self(this);
    s.mobile_ads->load_app_open(appOpenId, s.platform->orientation(),
                                [self](std::shared_ptr<AppOpenAd> ad, const std::string& error) {
                                    auto* c = self.get();
                                    if (!c) {
                                        // The boot scene is gone: a late ad is never shown.
                                        if (ad) ad->destroy();
                                        return;
                                    }
                                    if (!ad) {
                                        c->LoadAppOpenAd();
                                        log_info(c->world(), "Failed to load the ad. (reason: " + error + ")");
                                        return;
                                    }
                                    c->appOpenAd_ = ad;
                                    // The handlers go on before the first attempt to show;
                                    // otherwise the splash could miss the opening.
                                    c->RegisterEventHandlers(ad);
                                    if (!c->_appOpenShow) c->ShowAppOpenAd();
                                });
}

void AppOpenAdController::on_frame_tick() {
    if (_appOpenShow) return;
    // Only a splash that exists and has given up stops the attempt; with no splash set, the ad is
    // still shown.
    if (auto* sp = splash.get(); sp && sp->gave_up_waiting()) return;
    if (appOpenAd_) ShowAppOpenAd();
}

void AppOpenAdController::ShowAppOpenAd() {
    if (_appOpenShow) return;
    if (!appOpenAd_ || !appOpenAd_->can_show()) {
        log_warning(world(), "App open ad is not available or cannot be shown.");
        return;
    }
    _sc = world().scene_index();
    // Outside scene 0 the ad is thrown away and the flag below is still set. With _sc at 1, for
    // example, nothing was shown, yet no later frame tries again: _appOpenShow means the matter is
    // settled, not that the ad was seen.
    if (_sc != 0) {
        appOpenAd_->destroy();
        appOpenAd_.reset();
    } else if (std::string error = appOpenAd_->show(); !error.empty()) {
        // Left unshown, so the frame check tries again while the ad is held.
        log_error(world(), "Failed to show ad: " + error);
        return;
    }
    _appOpenShow = true;
}

void AppOpenAdController::RegisterEventHandlers(const std::shared_ptr<AppOpenAd>& ad) {
    // The handlers are stored inside the ad, so they capture the controller's Ref and not the ad's
    // shared_ptr; an ad holding a pointer to itself would never be freed.
    Ref<AppOpenAdController> self(this);
    ad->on_opened = [self] {
        auto* c = self.get();
        if (!c) return;
        if (auto* sp = c->splash.get()) sp->app_open_ad_opened();
        log_info(c->world(), "App open ad full screen content opened.");
    };
    // The log outlives the boot scene: an ad shown just before the menu loads closes after the
    // controller has gone, and its close is still written.
    Log* log = world().has_services() ? world().services().log : nullptr;
    ad->on_closed = [self, log] {
        auto* c = self.get();
        if (!c) {
            if (log) log->info("Closed app open ad");
            return;
        }
        log_info(c->world(), "Closed app open ad");
        // Released before the splash is told, so IsAdAvailable is already false when the splash
        // moves on.
        c->appOpenAd_.reset();
        if (auto* sp = c->splash.get()) sp->app_open_ad_closed();
    };
    ad->on_failed_to_open = [self](const std::string& error) {
        if (auto* c = self.get())
            log_error(c->world(), "App open ad failed to open full screen content with error: " + error);
    };
}

void register_AppOpenAdController() {
    registry()
        .add<AppOpenAdController>("AppOpenAdController")
        .field("appOpenId", &AppOpenAdController::appOpenId)
        .field("splash", &AppOpenAdController::splash)
        .state("_appOpenShow", &AppOpenAdController::_appOpenShow)
        .state("_sc", &AppOpenAdController::_sc)
        .op("init_", &AppOpenAdController::init_)
        .op("LoadAllAdmobAds", &AppOpenAdController::LoadAllAdmobAds)
        .op("LoadAppOpenAd", &AppOpenAdController::LoadAppOpenAd)
        .op("ShowAppOpenAd", &AppOpenAdController::ShowAppOpenAd);
}

}  // namespace morsel::game
