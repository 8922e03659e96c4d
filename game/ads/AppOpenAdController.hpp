// The boot scene's app-open ad: loaded shortly after launch, shown while the boot scene is
// active; its close moves the splash on. Also the consent form, shown while consent is required.
#pragma once
#include <memory>

#include "engine/services.hpp"
#include "engine/world.hpp"

namespace morsel::game {

class Splash;

class AppOpenAdController : public Behaviour {
public:
    std::string appOpenId;
    std::shared_ptr<AppOpenAd> appOpenAd_;
    Ref<Splash> splash;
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
