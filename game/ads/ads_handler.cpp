/*
 * Passes requests for banners, interstitials and rewarded videos on to the world's ad-mediation
 * service; without that service no ad is requested. The banner settings, the interstitial timer
 * and the recorded facade sit in the world's AdsState, so two facades work on the same values. The
 * boot facade fills in the banner settings from its authored flags in on_created, and ShowBanner
 * acts only after that has happened. Every frame adds to the timer, ShowInterstitialAfterTime
 * tests it and ShowInterstitial sets it back to 0.
 */
#include "game/ads/ads_handler.hpp"
#include "game/ads/remove_banner_on_awake.hpp"

#include <climits>

#include "engine/services/services.hpp"
#include "game/common.hpp"
#include "game/context.hpp"
#include "game/keys.hpp"

namespace morsel::game {

namespace {
AdMediation* ads(const World& w) { return w.has_services() ? w.services().ads : nullptr; }
AdsState& shared(World& w) { return game_context(w).ads; }
}  // namespace

AdsHandler& AdsHandler::Instance(World& w) {
    AdsState& s = shared(w);
    // A recorded facade that has since gone yields null here, so a new one is made and recorded in
    // its place.
    if (auto* a = s.instance.get()) return *a;
    // A facade made on demand only gives access to the shared state; the boot scene's facade
    // already initialised the package and fixed the banner settings.
    Object* o = w.create_object("AdsHandler");
    o->keep_across_loads();
    // on_created reads this flag, so it has to be set before add_component and cleared straight
    // after. Left set, it would make a later boot facade skip its whole set-up.
    s.making_on_demand = true;
    auto* a = o->add_component<AdsHandler>();
    s.making_on_demand = false;
    s.instance = Ref<AdsHandler>(a);
    return *a;
}

void AdsHandler::on_created() {
    AdsState& s = shared(world());
    if (s.making_on_demand) return;
    object().keep_across_loads();
    AdMediation* m = ads(world());
    if (!m) return;
    if (!m->consent_recorded()) m->record_consent(true);
    m->initialize();
    // ShowBanner reads the position only when banner_shown is true, so the position is copied only
    // in that case.
    s.banner_shown = isBannerShow;
    if (isBannerShow) s.banner_on_top = isBannerOnTop;
    start_routine(_init());
}

// on_created starts this only after finding the service, which is why m is not tested. Each pass
// asks for initialisation if it is still needed, waits 2 seconds and starts another pass if the
// service is not ready; the first check that finds it ready ends the chain.
Routine AdsHandler::_init() {
    AdMediation* m = ads(world());
    if (!m->initialized()) m->initialize();
    co_await wait(2.f);
    if (!m->initialized()) start_routine(_init());
}

void AdsHandler::on_frame_tick() {
    // One shared timer: with two facades alive it must still advance once per frame.
    AdsState& s = shared(world());
    if (s.timer_frame == world().time().frame) return;
    s.timer_frame = world().time().frame;
    s.timeStore += world().time().delta;
}

void AdsHandler::ShowBanner() {
    AdMediation* m = ads(world());
    const AdsState& s = shared(world());
    // A banner already on screen is left alone, so repeated calls do not ask for a second one.
    if (!m || !s.banner_shown || m->banner_on_screen()) return;
    m->show_banner(s.banner_on_top ? BannerPosition::Top : BannerPosition::Bottom, true);
}

void AdsHandler::RemoveBanner() {
    if (auto* m = ads(world())) m->hide_banner();
}

void AdsHandler::ShowInterstitial() {
    // The timer restarts before the service is looked up, so it restarts even when no ad can be
    // requested. The methods that name a network leave it alone.
    shared(world()).timeStore = 0;
    if (auto* m = ads(world())) m->show_interstitial(AdNetwork::Any);
}

void AdsHandler::ShowInterstitialAfterTime(float) {
    // The stored time must be above 60: at exactly 60 nothing is requested.
    if (shared(world()).timeStore > 60.f) ShowInterstitial();
}

void AdsHandler::ShowShuffledInterstitial() {
    // Wraps to 0 past the largest value (which is odd), so the networks keep alternating.
    int last = read(world(), keys::AdsCount);
    int count = last == INT_MAX ? 0 : last + 1;
    // Stored before the request, so the turn passes on whether or not an ad appears. A stored 4
    // becomes 5, which is odd and picks AdMob; the next call makes it 6 and picks the second
    // network.
    write(world(), keys::AdsCount, count);
    AdMediation* m = ads(world());
    if (count % 2 != 0) {
        log_info(world(), "Admob ad");
        if (m) m->show_interstitial(AdNetwork::AdMob);
    } else {
        log_info(world(), std::string(ad_network_name(AdNetwork::SecondNetwork)) + " ad");
        if (m) m->show_interstitial(AdNetwork::SecondNetwork);
    }
}

void AdsHandler::ShowInterstitialAdmob() {
    if (auto* m = ads(world())) m->show_interstitial(AdNetwork::AdMob);
}

void AdsHandler::ShowInterstitialSecondNetwork() {
    if (auto* m = ads(world())) m->show_interstitial(AdNetwork::SecondNetwork);
}

void AdsHandler::ShowChartboost() {
    AdMediation* m = ads(world());
    if (m && m->interstitial_available()) m->show_interstitial(AdNetwork::Chartboost);
}

void AdsHandler::ShowRewardedVideo() {
    // The result can arrive after this facade has gone, so the callback holds a Ref and checks it
    // instead of capturing this.
    Ref<AdsHandler> self(this);
    if (auto* m = ads(world()))
        m->show_rewarded(AdNetwork::Any, [self](bool r) {
            if (auto* a = self.get()) a->CloseMethod(r);
        });
}

void AdsHandler::ShowRewardedVideoAdmob() {
    Ref<AdsHandler> self(this);
    if (auto* m = ads(world()))
        m->show_rewarded(AdNetwork::AdMob, [self](bool r) {
            if (auto* a = self.get()) a->CloseMethod(r);
        });
}

void AdsHandler::CloseMethod(bool) {}

void RemoveBannerOnAwake::on_enable() { AdsHandler::Instance(world()).RemoveBanner(); }
// Showing again still goes through ShowBanner's checks, so a world whose boot facade left banners
// off stays without one.
void RemoveBannerOnAwake::on_disable() { AdsHandler::Instance(world()).ShowBanner(); }

void register_AdsHandler() {
    // Content finds the methods by these strings, and some are spelled differently from the
    // method, such as "ShowIntestitialAterTime". Correcting the spelling here would break content
    // that uses it.
    registry()
        .add<AdsHandler>("AdsHandler")
        .field("isBannerShow", &AdsHandler::isBannerShow)
        .field("isBannerOnTop", &AdsHandler::isBannerOnTop)
        .op("ShowBanner", &AdsHandler::ShowBanner)
        .op("RemoveBanner", &AdsHandler::RemoveBanner)
        .op("ShowIntestitial", &AdsHandler::ShowInterstitial)
        .op("ShowIntestitialAterTime", &AdsHandler::ShowInterstitialAfterTime)
        .op("ShowShuffledInterstitial", &AdsHandler::ShowShuffledInterstitial)
        .op("ShowIntestitialADmob", &AdsHandler::ShowInterstitialAdmob)
        .op("ShowIntestitialSecondNetwork", &AdsHandler::ShowInterstitialSecondNetwork)
        .op("ShowChartboost", &AdsHandler::ShowChartboost)
        .op("ShowRewardedVideo", &AdsHandler::ShowRewardedVideo)
        .op("ShowRewardedVideoAdmob", &AdsHandler::ShowRewardedVideoAdmob);
}

void register_RemoveBannerOnAwake() {
    registry().add<RemoveBannerOnAwake>("RemoveBannerOnAwake");
    registry().add<RemoveBannerOnAwakeOldSpelling>("RemoevBannerOnAwake");  // the name older content spells
}

}  // namespace morsel::game
