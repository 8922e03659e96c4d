// The ad facade: banners, interstitials and rewarded videos through the ad-mediation package.
// Its state is class-wide; the boot scene's facade object survives scene loads.
#pragma once
#include "engine/world.hpp"

namespace morsel::game {

class AdsHandler : public Behaviour {
public:
    // Authored on the boot scene's facade.
    bool isBannerShow = false;
    bool isBannerOnTop = false;

    // Class-wide state, one copy for the process.
    static bool isBanner_show;
    static bool isbanerOn_Top;
    static float timeStore;
    static Ref<AdsHandler> instance;

    // The recorded facade, or a new one made (and recorded) on first use.
    static AdsHandler& Instance(World& w);
    // Forget the class-wide state (a new process; tests).
    static void reset_class_state();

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
    static uint64_t timer_frame_;
    static bool making_on_demand_;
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
