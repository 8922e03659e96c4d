// The ad facade: banners, interstitials and rewarded videos through the ad-mediation package.
// Its state is shared by every facade of a world (the game context's AdsState); the boot scene's
// facade object survives scene loads.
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
    void ShowIntestitial();
    void ShowIntestitialAterTime(float time);
    void ShowShuffledInterstitial();
    void ShowIntestitialADmob();
    void ShowIntestitialSecondNetwork();
    void ShowChartboost();
    void ShowRewardedVideo();
    void ShowRewardedVideoAdmob();
    void CloseMethod(bool result);

    void on_created() override;
    void on_frame_tick() override;

private:
    Routine _init();
};

// Hides the banner while the panel that carries it is shown.
class RemoveBannerOnAwake : public Behaviour {
public:
    void on_enable() override;
    void on_disable() override;
};
class RemoevBannerOnAwake : public RemoveBannerOnAwake {};

// Names the types for content; called from the folder's register.cpp.
void register_AdsHandler();
void register_RemoveBannerOnAwake();

}  // namespace morsel::game
