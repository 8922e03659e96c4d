// The ad facade: banners, interstitials and rewarded videos through the ad-mediation package. The
// boot scene's facade object survives scene loads.
#pragma once
#include "engine/world.hpp"

namespace morsel::game {

class AdsHandler : public Behaviour {
public:
    // Authored on the boot scene's facade.
    bool isBannerShow = false;
    bool isBannerOnTop = false;

    // The world's recorded facade, or a new one made (and recorded) on first use.
    static AdsHandler& Instance(World& w);

    void ShowBanner();
    void RemoveBanner();
    void ShowInterstitial();
    void ShowInterstitialAfterTime(float time);
    void ShowShuffledInterstitial();
    void ShowInterstitialAdmob();
    void ShowInterstitialSecondNetwork();
    void ShowChartboost();
    void ShowRewardedVideo();
    void ShowRewardedVideoAdmob();
    void CloseMethod(bool result);

    void on_created() override;
    void on_frame_tick() override;

private:
    Routine _init();
};

// Names the types for content; called from the folder's register.cpp.
void register_AdsHandler();

}  // namespace morsel::game
