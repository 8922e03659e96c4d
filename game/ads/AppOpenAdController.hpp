// The boot scene's app-open ad: loaded shortly after launch, shown while the boot scene is
// active; its close moves the splash on. Also the consent form, shown while consent is required.
#pragma once
#include <memory>

#include "engine/services.hpp"
#include "engine/world.hpp"

namespace morsel::game {

// Whoever waits on the app-open ad (the boot screen), told when it opens and when it closes. The ad
// knows it only by this, so the ads never depend on the scene flow that waits for them.
class AppOpenAdWaiter : public Behaviour {
public:
    // It has stopped waiting on its own: an ad that loads now is not shown.
    virtual bool gave_up_waiting() const = 0;
    virtual void app_open_ad_opened() = 0;
    virtual void app_open_ad_closed() = 0;
};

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

class consentScript : public Behaviour {
public:
    void on_start() override;

private:
    void OnConsentInfoUpdated(const std::string& error);
    void LoadConsentForm();
    void OnLoadConsentForm(std::shared_ptr<ConsentForm> form, const std::string& error);
    void OnShowForm(const std::string& error);
    std::shared_ptr<ConsentForm> _consentForm;
};

// Names the types for content; called from the folder's register.cpp.
void register_AppOpenAdController();
void register_consentScript();

}  // namespace morsel::game
