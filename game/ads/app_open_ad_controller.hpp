// The boot scene's app-open ad: loaded shortly after launch, shown while the boot scene is active;
// its close moves the splash on.
#pragma once
#include <memory>

#include "engine/services/services.hpp"
#include "engine/world.hpp"
#include "game/ads/app_open_ad_waiter.hpp"

namespace morsel::game {

class AppOpenAdController : public Behaviour {
public:
    std::string appOpenId;
    std::shared_ptr<AppOpenAd> appOpenAd_;
    Ref<AppOpenAdWaiter> splash;
    int _sc = -1;  // build index of the active scene when the ad was to be shown

    bool IsAdAvailable() const { return appOpenAd_ != nullptr; }

    void init_();
    void LoadAllAdmobAds();
    void LoadAppOpenAd();
    void ShowAppOpenAd();

    void on_start() override { init_(); }
    void on_frame_tick() override;

    bool _appOpenShow = false;

private:
    void RegisterEventHandlers(const std::shared_ptr<AppOpenAd>& ad);
};

// Names the types for content; called from the folder's register.cpp.
void register_AppOpenAdController();

}  // namespace morsel::game
