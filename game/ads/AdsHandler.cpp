/*
 * Gives game code one place to ask for banners, interstitials and rewarded videos, passing each
 * request to the world's AdMediation. The facade made with the boot scene copies its banner fields
 * into class-wide state and starts the package. Instance() hands later callers a facade that reads
 * that same state, so it doesn't matter which one they hold. Without a mediation service nothing
 * is shown, though the timer and the alternation counter still move. RemoveBannerOnAwake hides the
 * banner while it is enabled.
 */
#include "game/ads/AdsHandler.hpp"

#include <climits>

#include "engine/services.hpp"
#include "game/common.hpp"
#include "game/keys.hpp"

namespace morsel::game {

// Class-wide copies of the per-object fields isBannerShow and isBannerOnTop; ShowBanner reads only
// these, so a facade made on demand obeys the boot scene's settings.
bool AdsHandler::isBanner_show = false;
bool AdsHandler::isbanerOn_Top = false;
float AdsHandler::timeStore = 0;
Ref<AdsHandler> AdsHandler::instance;
uint64_t AdsHandler::timer_frame_ = 0;
bool AdsHandler::making_on_demand_ = false;

namespace {
// Null when the world has no services or the services hold no mediation.
AdMediation* ads(const World& w) { return w.has_services() ? w.services().ads : nullptr; }
}  // namespace

// Statics outlive a World, so without this a second world in the same process would inherit the
// banner flags, the timer and the last counted frame.
void AdsHandler::reset_class_state() {
    isBanner_show = false;
    isbanerOn_Top = false;
    timeStore = 0;
    instance.reset();
    timer_frame_ = 0;
}

AdsHandler& AdsHandler::Instance(World& w) {
    if (auto* a = instance.get()) return *a;
    // A facade made on demand only gives access to the class-wide state; the boot scene's
    // facade already initialised the package and fixed the banner settings.
    Object* o = w.create_object("AdsHandler");
    o->keep_across_loads();
    // Up only around add_component, so that on_created, when called from inside it, returns before
    // touching the package or the banner flags.
    making_on_demand_ = true;
    auto* a = o->add_component<AdsHandler>();
    making_on_demand_ = false;
    instance = Ref<AdsHandler>(a);
    return *a;
}

// Never sets instance, so the first Instance() call adds a second facade beside this one. With no
// mediation it returns before the banner fields are copied, and the class-wide flags keep their
// values.
void AdsHandler::on_created() {
    if (making_on_demand_) return;
    object().keep_across_loads();
    AdMediation* m = ads(world());
    if (!m) return;
    if (!m->consent_recorded()) m->record_consent(true);
    m->initialize();
    isBanner_show = isBannerShow;
    if (isBannerShow) isbanerOn_Top = isBannerOnTop;
    start_routine(_init());
}

// Checks again after 2 seconds and, while the package is still not initialized, starts a fresh
// routine, so attempts repeat until one succeeds.
Routine AdsHandler::_init() {
    AdMediation* m = ads(world());
    if (!m->initialized()) m->initialize();
    co_await wait(2.f);
    if (!m->initialized()) start_routine(_init());
}

void AdsHandler::on_frame_tick() {
    // One class-wide timer: with two facades alive it must still advance once per frame.
    if (timer_frame_ == world().time().frame) return;
    timer_frame_ = world().time().frame;
    // Adds scaled game time, so the interval stretches when the game is slowed.
    timeStore += world().time().delta;
}

void AdsHandler::ShowBanner() {
    AdMediation* m = ads(world());
    if (!m || !isBanner_show || m->banner_on_screen()) return;
    m->show_banner(isbanerOn_Top ? BannerPosition::Top : BannerPosition::Bottom, true);
}

void AdsHandler::RemoveBanner() {
    if (auto* m = ads(world())) m->hide_banner();
}

// Restarts the interval even when there is no mediation to show anything; the calls that name a
// network leave timeStore alone.
void AdsHandler::ShowIntestitial() {
    timeStore = 0;
    if (auto* m = ads(world())) m->show_interstitial(AdNetwork::Any);
}

void AdsHandler::ShowIntestitialAterTime(float) {
    // Strictly more than 60: at exactly 60 nothing is shown and the timer runs on.
    if (timeStore > 60.f) ShowIntestitial();
}

void AdsHandler::ShowShuffledInterstitial() {
    // Wraps to 0 past the largest value (which is odd), so the networks keep alternating.
    int last = read(world(), keys::AdsCount);
    int count = last == INT_MAX ? 0 : last + 1;
    // Stored before the mediation check, so the turn passes even if nothing is shown. A stored 4
    // becomes 5, odd, and picks AdMob; the next call stores 6 and picks SecondNetwork.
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

void AdsHandler::ShowIntestitialADmob() {
    if (auto* m = ads(world())) m->show_interstitial(AdNetwork::AdMob);
}

void AdsHandler::ShowIntestitialSecondNetwork() {
    if (auto* m = ads(world())) m->show_interstitial(AdNetwork::SecondNetwork);
}

void AdsHandler::ShowChartboost() {
    AdMediation* m = ads(world());
    if (m && m->interstitial_available()) m->show_interstitial(AdNetwork::Chartboost);
}

void AdsHandler::ShowRewardedVideo() {
    // The callback may run after this facade is gone, so it captures a Ref and tests it instead of
    // holding a bare this.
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
// Goes through ShowBanner, so the banner returns only if the class-wide flag allows banners.
void RemoveBannerOnAwake::on_disable() { AdsHandler::Instance(world()).ShowBanner(); }

// These strings are the names by which content and World::invoke reach the fields and operations,
// so they must stay as they are even if a member is renamed.
void register_AdsHandler() {
    registry()
        .add<AdsHandler>("AdsHandler")
        .field("isBannerShow", &AdsHandler::isBannerShow)
        .field("isBannerOnTop", &AdsHandler::isBannerOnTop)
        .op("ShowBanner", &AdsHandler::ShowBanner)
        .op("RemoveBanner", &AdsHandler::RemoveBanner)
        .op("ShowIntestitial", &AdsHandler::ShowIntestitial)
        .op("ShowIntestitialAterTime", &AdsHandler::ShowIntestitialAterTime)
        .op("ShowShuffledInterstitial", &AdsHandler::ShowShuffledInterstitial)
        .op("ShowIntestitialADmob", &AdsHandler::ShowIntestitialADmob)
        .op("ShowIntestitialSecondNetwork", &AdsHandler::ShowIntestitialSecondNetwork)
        .op("ShowChartboost", &AdsHandler::ShowChartboost)
        .op("ShowRewardedVideo", &AdsHandler::ShowRewardedVideo)
        .op("ShowRewardedVideoAdmob", &AdsHandler::ShowRewardedVideoAdmob);
}

void register_RemoveBannerOnAwake() {
    registry().add<RemoveBannerOnAwake>("RemoveBannerOnAwake");
    registry().add<RemoevBannerOnAwake>("RemoevBannerOnAwake");  // the name older content spells
}

}  // namespace morsel::game
