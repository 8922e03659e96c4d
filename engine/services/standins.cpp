// The stand-in services' behaviour: what each call records and which steps it schedules on the
// timeline. Nothing here runs a game step from inside the game's own call; every completion step
// and event waits for the next StandInServices::update, before the World steps.
#include "engine/services/standins.hpp"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <limits>
#include <utility>

#include "engine/assets.hpp"
#include "engine/object.hpp"
#include "engine/render/png.hpp"
#include "engine/services/links.hpp"
#include "engine/services/new_file.hpp"
#include "engine/services/store.hpp"

namespace morsel {

// A timed ad or form on screen. It closes once: when its time runs out, or at the delivery after
// its button was clicked, whichever comes first.
struct StandInShown {
    double ends = 0;     // player's clock: its timer closes it then; a video is watched from then on
    bool asked = false;  // the button was clicked; the close waits on the timeline
    std::function<void(bool watched)> close;  // empty once it has run

    // False from the click on, although close has not run yet. That is what makes a second click
    // on the same button do nothing.
    bool open() const { return close && !asked; }
    void finish(bool watched) {
        // Empties close before calling it, so a second finish, even one made from inside the
        // handler, finds nothing to run.
        if (auto fn = std::exchange(close, nullptr)) fn(watched);
    }
};

namespace {

// Puts up a timed ad or form: `close` runs once, after `seconds` with `watched` unless the
// button closes it first; with negative `seconds`, only the button closes it.
std::shared_ptr<StandInShown> put_up(Timeline& timeline, double seconds, bool watched,
                                     std::function<void(bool watched)> close) {
    // The timer's step below shares ownership and keeps this alive until it comes due. With
    // negative seconds there is no such step, so the caller must hold the returned pointer or the
    // overlay vanishes.
    auto shown = std::make_shared<StandInShown>();
    // Put up at 10 for 5 seconds, it ends at 15. An untimed one ends at infinity, so the button
    // never counts it as played to its end.
    shown->ends = seconds < 0 ? std::numeric_limits<double>::infinity() : timeline.now() + seconds;
    shown->close = std::move(close);
    if (seconds < 0) return shown;
    // Once the button was clicked the close is the click's, even when both come due together.
    timeline.after(seconds, [shown, watched] {
        if (!shown->asked) shown->finish(watched);
    });
    return shown;
}

// The button: decided at the click (played to its end or not), delivered with the other events.
bool ask_close(Timeline& timeline, const std::weak_ptr<StandInShown>& which) {
    auto shown = which.lock();
    if (!shown || !shown->open()) return false;
    shown->asked = true;
    // Taken now and not in the step, because the clock may pass the end before the delivery. With
    // an end at 15, a click at 12 reports false even if the step runs at 15.
    bool watched = timeline.now() >= shown->ends;
    timeline.after(0, [shown, watched] { shown->finish(watched); });
    return true;
}

const char* position_name(BannerPosition p) { return p == BannerPosition::Top ? "top" : "bottom"; }

// Control characters and bytes outside ASCII as \xNN, so a log line cannot move the terminal.
std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        // Newlines are covered too, so one entry stays on one line: a line feed becomes \x0a, and
        // an e with an acute accent, c3 a9 in UTF-8, becomes \xc3\xa9.
        if (u < 0x20 || u >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

constexpr const char* kAppOpenNetwork = "AdMob";  // app-open ads come from the mobile-ads SDK only

}  // namespace

bool StandInCore::form_unanswered() const {
    auto form = showing_consent.lock();
    return form && form->open();
}

// Keeps ads from covering a consent form that waits for an answer. go_up runs either inside this
// call or later, from the form's close, so it must not rely on its caller's locals. Overlay timers
// are started inside go_up, so time spent waiting behind the form does not shorten the ad.
void StandInCore::when_no_form(std::function<void()> go_up) {
    if (form_unanswered())
        held_for_form.push_back(std::move(go_up));
    else
        go_up();
}

// ---- log and store ----

void StandInLog::write(LogLevel level, std::string_view text) {
    // The trace gets every entry with its text unescaped; the verbosity filter and the escaping
    // apply to the printed stream only.
    trace_.log(level, text);
    if (level == LogLevel::Info && !verbose_) return;
    out_ << log_level_name(level) << ": " << printable(text) << '\n';
}

void TracedPrefStore::set_int(std::string_view key, int value) {
    // The store is written before the trace, so a write that throws is not recorded as done.
    inner_->set_int(key, value);
    trace_.pref_set(key, value);
}

void TracedPrefStore::set_string(std::string_view key, std::string_view value) {
    inner_->set_string(key, value);
    trace_.pref_set(key, value);
}

// ---- ad mediation ----

void StandInAds::record_consent(bool granted) {
    consent_recorded_ = true;
    consent_granted_ = granted;
    core_.trace.ad(granted ? "consent_granted" : "consent_denied");
}

void StandInAds::initialize() {
    core_.trace.ad("initialize");
    // Calls made while pending or after success are traced but start nothing. A failed attempt
    // goes back to None below, so the game can try again once it is online.
    if (init_ != Init::None) return;
    init_ = Init::Pending;
    core_.timeline.after(core_.script.ad_latency, [this] {
        // Reachability at completion decides, as a real handshake would.
        if (core_.script.online) {
            init_ = Init::Done;
            core_.trace.ad("initialized");
        } else {
            init_ = Init::None;
            core_.trace.ad("initialize_failed");
        }
    });
}

void StandInAds::show_banner(BannerPosition pos, bool /*adaptive*/) {
    core_.trace.ad("show_banner", "", position_name(pos));
    banner_position_ = pos;
    // Offline, the new position is kept but banner_ is left as it was: a banner already up stays
    // up, and a hidden one stays hidden.
    if (!core_.script.online) {
        core_.trace.ad("banner_nofill", "", position_name(pos));
        return;
    }
    banner_ = true;
}

void StandInAds::hide_banner() {
    core_.trace.ad("hide_banner");
    banner_ = false;
}

bool StandInAds::interstitial_available() {
    return init_ == Init::Done && core_.script.online && core_.script.interstitial_fill;
}

void StandInAds::show_interstitial(AdNetwork net, std::function<void()> done) {
    const char* name = ad_network_name(net);
    core_.trace.ad("show_interstitial", name);
    // With nothing to show, done is dropped without being called, unlike a rewarded video, which
    // reports false. A caller that must continue either way has to ask interstitial_available
    // first.
    if (!interstitial_available()) {
        core_.trace.ad("interstitial_nofill", name);
        return;
    }
    // mutable lets done be moved on into the close step instead of copied. That is fine because
    // go_up runs once. name points to a string literal, so it stays valid however long the form
    // holds this back.
    core_.when_no_form([this, name, done = std::move(done)]() mutable {
        if (core_.hooks.overlay_shown) core_.hooks.overlay_shown(OverlayKind::Interstitial, kInterstitialSeconds);
        core_.showing_interstitial =
            put_up(core_.timeline, kInterstitialSeconds, true, [this, name, done = std::move(done)](bool) {
                core_.trace.ad("interstitial_closed", name);
                if (done) done();
            });
    });
}

bool StandInAds::close_showing_interstitial() { return ask_close(core_.timeline, core_.showing_interstitial); }

void StandInAds::show_rewarded(AdNetwork net, std::function<void(bool completed)> done) {
    const char* name = ad_network_name(net);
    core_.trace.ad("show_rewarded", name);
    bool ready = init_ == Init::Done && core_.script.online;
    if (!ready) {
        // The failure waits for the next delivery, so done does not run while the game is still
        // inside its own call.
        core_.timeline.after(0, [this, name, done = std::move(done)] {
            core_.trace.ad("rewarded_failed", name);
            if (done) done(false);
        });
        return;
    }
    // Read at the request, so a script change made while the video waits behind a consent form
    // does not alter how it ends by timer.
    bool watched = core_.script.rewarded_watched;
    core_.when_no_form([this, name, watched, done = std::move(done)]() mutable {
        if (core_.hooks.overlay_shown) core_.hooks.overlay_shown(OverlayKind::Rewarded, kRewardedSeconds);
        core_.showing_rewarded =
            put_up(core_.timeline, kRewardedSeconds, watched, [this, name, done = std::move(done)](bool w) {
                core_.trace.ad(w ? "rewarded_watched" : "rewarded_skipped", name);
                if (done) done(w);
            });
    });
}

bool StandInAds::close_showing_rewarded() { return ask_close(core_.timeline, core_.showing_rewarded); }

void StandInAds::request_review() { core_.trace.ad("request_review"); }

// ---- mobile-ads SDK ----

class StandInAppOpenAd final : public AppOpenAd, public std::enable_shared_from_this<StandInAppOpenAd> {
public:
    // The link to the core is weak because the game may keep an ad longer than the services.
    // Without the core, show returns an empty text and can_show is false.
    explicit StandInAppOpenAd(std::weak_ptr<StandInCore> core) : core_(std::move(core)) {}

    bool can_show() override { return state_ == State::Loaded && !core_.expired(); }

    std::string show() override {
        auto core = core_.lock();
        if (!core || state_ == State::Destroyed) return {};
        core->trace.ad("appopen_show", kAppOpenNetwork);
        auto self = shared_from_this();
        // An ad is shown once. A further show, even while the first still waits behind a form,
        // returns an empty text, and the failure reaches on_failed_to_open at the next delivery.
        if (state_ != State::Loaded) {
            core->timeline.after(0, [self, c = core.get()] {
                if (self->state_ == State::Destroyed) return;
                c->trace.ad("appopen_failed", kAppOpenNetwork);
                if (auto fn = self->on_failed_to_open) fn("The ad has already been shown.");
            });
            return {};
        }
        // The state stays Loaded, so the same ad can be tried again. With a setting of 2, the
        // count goes 0, 1, 2: two shows fail, and the third passes because 2 < 2 is false.
        if (int fails = core->script.appopen_show_failures; fails < 0 || core->appopen_show_failed < fails) {
            ++core->appopen_show_failed;
            core->trace.ad("appopen_show_failed", kAppOpenNetwork);
            return "The ad view could not be presented.";
        }
        // Set before the ad is actually up, so that a second show is refused while it waits. The
        // core's reference on the next line keeps the ad alive if the game lets go of its own.
        state_ = State::Showing;
        core->showing_app_open = self;
        // This step may be stored inside the core, so it holds the core weakly; a strong reference
        // would make the core own itself and never be freed.
        core->when_no_form([self, weak = core_] {
            auto c = weak.lock();
            // The ad may have been destroyed or closed while it waited behind the form; then it
            // must not go up at all.
            if (!c || self->state_ != State::Showing) return;
            if (c->hooks.overlay_shown) c->hooks.overlay_shown(OverlayKind::AppOpen, c->script.appopen_close_after);
            c->timeline.after(0, [self, c = c.get()] {
                if (self->state_ != State::Showing) return;
                c->trace.ad("appopen_opened", kAppOpenNetwork);
                if (auto fn = self->on_opened) fn();
            });
            // A negative time sets no timer, so the ad stays until close_showing or destroy. If it
            // is closed earlier, the timer still fires, but close finds the state changed and does
            // nothing.
            if (double after = c->script.appopen_close_after; after >= 0)
                c->timeline.after(after, [self, c = c.get()] { self->close(*c); });
        });
        return {};
    }

    // Ends the ad from any state without firing on_closed. The state changes first, so steps
    // already on the timeline see Destroyed and return. Calling it again does nothing.
    void destroy() override {
        if (state_ == State::Destroyed) return;
        state_ = State::Destroyed;
        auto keep = shared_from_this();  // the core may hold the last reference
        if (auto core = core_.lock()) {
            core->trace.ad("appopen_destroy", kAppOpenNetwork);
            // Another ad may be the one on screen, and its reference must stay.
            if (core->showing_app_open.get() == this) core->showing_app_open.reset();
        }
        // Nothing fires any more; let go of what the handlers hold.
        on_opened = nullptr;
        on_closed = nullptr;
        on_failed_to_open = nullptr;
    }

    bool showing() const { return state_ == State::Showing; }

    void close(StandInCore& core) {
        if (state_ != State::Showing) return;
        // The state and the core's reference are settled before the handler runs. The handler may
        // show another ad at once, and clearing the reference afterwards would drop that new one.
        state_ = State::Closed;
        auto keep = shared_from_this();
        core.showing_app_open.reset();
        core.trace.ad("appopen_closed", kAppOpenNetwork);
        if (auto fn = on_closed) fn();  // a copy: the handler may destroy the ad or replace itself
    }

private:
    enum class State { Loaded, Showing, Closed, Destroyed };
    std::weak_ptr<StandInCore> core_;
    State state_ = State::Loaded;
};

namespace {

class StandInConsentForm final : public ConsentForm {
public:
    explicit StandInConsentForm(std::weak_ptr<StandInCore> core) : core_(std::move(core)) {}
    void show(std::function<void(const std::string& error)> dismissed) override {
        auto core = core_.lock();
        if (!core) return;
        core->trace.ad("consent_form_show");
        const double seconds = core->script.consent_form_close_after.value_or(kConsentFormSeconds);
        if (core->hooks.overlay_shown) core->hooks.overlay_shown(OverlayKind::ConsentForm, seconds);
        // The step lives in the core's timeline or behind untimed_consent, both inside the core,
        // so a plain pointer to the core is enough and avoids a cycle.
        auto shown = put_up(core->timeline, seconds, true, [c = core.get(), dismissed = std::move(dismissed)](bool) {
            auto keep = std::exchange(c->untimed_consent, nullptr);  // this runs inside it
            c->trace.ad("consent_form_dismissed");
            if (dismissed) dismissed("");
            // The form is answered: what waited behind it goes up now, in the order asked.
            for (auto& go_up : std::exchange(c->held_for_form, {})) go_up();
        });
        core->showing_consent = shown;
        // showing_consent is only a weak reference, and an untimed form has no timer step to keep
        // it alive. This strong one does, until the close clears it.
        if (seconds < 0) core->untimed_consent = shown;
    }

private:
    std::weak_ptr<StandInCore> core_;
};

}  // namespace

void StandInMobileAds::load_app_open(
    const std::string& /*ad_unit*/, Orientation /*o*/,
    std::function<void(std::shared_ptr<AppOpenAd> ad, const std::string& error)> done) {
    StandInCore& c = *core_;
    c.trace.ad("appopen_load", kAppOpenNetwork);
    // Both are decided at the request: going offline during the load does not change its outcome.
    // Initialisation differs, as it looks at reachability on completion.
    bool online = c.script.online, fill = online && c.script.appopen_fill;
    std::weak_ptr<StandInCore> weak = core_;
    c.timeline.after(c.script.appopen_fill_after, [&c, weak, online, fill, done = std::move(done)] {
        if (!fill) {
            c.trace.ad("appopen_nofill", kAppOpenNetwork);
            if (done) done(nullptr, online ? "No fill" : "Network error");
            return;
        }
        c.trace.ad("appopen_loaded", kAppOpenNetwork);
        auto ad = std::make_shared<StandInAppOpenAd>(weak);
        if (done) done(std::move(ad), "");
    });
}

void StandInMobileAds::update_consent_info(bool /*under_age_of_consent*/, bool /*debug_geography_eea*/,
                                           std::function<void(const std::string& error)> done) {
    StandInCore& c = *core_;
    c.trace.ad("consent_update");
    bool online = c.script.online;
    c.timeline.after(c.script.ad_latency, [this, online, done = std::move(done)] {
        // Set once and never cleared here, so a later update that fails offline keeps the status
        // already known.
        if (online) consent_updated_ = true;
        if (done) done(online ? "" : "Network error");
    });
}

bool StandInMobileAds::consent_form_available() {
    ConsentStatus s = core_->script.consent;
    // Obtained counts too, so a player who has already answered can open the form again.
    return consent_updated_ && (s == ConsentStatus::Required || s == ConsentStatus::Obtained);
}

ConsentStatus StandInMobileAds::consent_status() {
    // The script's status stays hidden until an update has succeeded, so the game reads Unknown
    // before that.
    return consent_updated_ ? core_->script.consent : ConsentStatus::Unknown;
}

void StandInMobileAds::load_consent_form(
    std::function<void(std::shared_ptr<ConsentForm> form, const std::string& error)> done) {
    StandInCore& c = *core_;
    c.trace.ad("consent_form_load");
    // Decided at the call, not after the latency: a load requested while the consent update is
    // still pending fails, even if that update completes first.
    bool available = consent_form_available();
    std::weak_ptr<StandInCore> weak = core_;
    c.timeline.after(c.script.ad_latency, [weak, available, done = std::move(done)] {
        if (!done) return;
        if (available)
            done(std::make_shared<StandInConsentForm>(weak), "");
        else
            done(nullptr, "No consent form available");
    });
}

bool StandInMobileAds::app_open_showing() const {
    auto& ad = core_->showing_app_open;
    // Also true while the ad waits behind a consent form, because show sets the state before the
    // ad goes up.
    return ad && ad->showing();
}

bool StandInMobileAds::close_showing() {
    auto ad = core_->showing_app_open;
    if (!ad || !ad->showing()) return false;
    // Through the timeline like every other event, so the game sees it at the next delivery.
    core_->timeline.after(0, [ad, c = core_.get()] { ad->close(*c); });
    return true;
}

// The status changes at the click, but the form's dismissed step runs at the next delivery, so
// that step already sees the new status. A form that closes by its timer leaves the status alone.
bool StandInMobileAds::accept_showing_consent() {
    if (!ask_close(core_->timeline, core_->showing_consent)) return false;
    // The player answered: a real form records that, and asks no more.
    core_->script.consent = ConsentStatus::Obtained;
    return true;
}

// ---- haptics ----

namespace {
// Only the name is recorded and passed to the hook; the intensities, sharpness and duration given
// by the game are not.
void haptic(StandInCore& core, std::string_view name) {
    core.trace.haptic(name);
    if (core.hooks.haptic) core.hooks.haptic(name);
}
}  // namespace

void StandInHaptics::play(HapticPreset p) { haptic(core_, haptic_preset_name(p)); }
void StandInHaptics::transient(float, float) { haptic(core_, "transient"); }
void StandInHaptics::continuous(float, float, float) { haptic(core_, "continuous"); }
void StandInHaptics::stop() { haptic(core_, "stop"); }

// ---- screen capture ----

void StandInCapture::capture(Object& camera, int width, int height,
                             std::function<void(std::shared_ptr<Texture>)> done) {
    Ref<Object> cam(&camera);
    // A negative size would turn into a huge count in the size_t casts below, so it is cut to 0
    // first.
    width = std::max(width, 0);
    height = std::max(height, 0);
    core_.timeline.after(0, [this, cam, width, height, done = std::move(done)] {
        std::shared_ptr<Texture> tex = renderer_ ? renderer_(cam.get(), width, height) : nullptr;
        // Without a renderer, or when it returns nothing, the game still gets a texture of the
        // size it asked for, all zero bytes: 2 by 3 pixels make 24 bytes.
        if (!tex) {
            tex = std::make_shared<Texture>();
            tex->width = width;
            tex->height = height;
            tex->rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
        }
        // An empty folder setting means photos are not saved, and the trace gets an empty file
        // name. A failed write gives an empty name too, and done still receives the texture.
        std::string file = folder_.empty() ? std::string() : write_photo(*tex);
        core_.trace.photo(tex->width, tex->height, file);
        if (done) done(std::move(tex));
    });
}

std::string StandInCapture::write_photo(const Texture& t) {
    // A photo is taken mid-game: the fast encoding keeps the frame short for a slightly larger file.
    std::vector<uint8_t> png = render::encode_png(t, {.mode = render::DeflateMode::fast});
    // An empty reason means there is something to write. Otherwise the write is skipped, and both
    // kinds of failure meet in the one warning below.
    std::string why = png.empty() ? "the image has no pixels" : "";
    // Numbers go on after the highest already in the folder, so no launch writes over earlier photos.
    std::filesystem::path path =
        why.empty() ? write_numbered_file(folder_, "photo-", ".png", photos_, png, why) : std::filesystem::path();
    if (path.empty()) {
        core_.log.warning("The photo could not be written to " + folder_.string() + ": " + why);
        return {};
    }
    // Passed as the lower bound next time, so a number is not reused when its photo is deleted
    // during the run: after photo-0003.png is removed, the next is still photo-0004.png.
    photos_ = highest_numbered(folder_, "photo-", ".png");
    return path.string();
}

// ---- browser ----

bool StandInBrowser::open(std::string_view url) {
    std::string refusal = link_refusal(url);
    if (!refusal.empty()) {
        // A refused address may hold control characters, so it is escaped before it goes into the
        // message.
        core_.log.warning("Refused to open the link \"" + printable(url) + "\": " + refusal);
        return false;
    }
    // Recorded before the launcher runs, so the trace shows an accepted link even when the
    // launcher then fails. With no launcher set, an accepted link counts as opened.
    core_.trace.link_opened(url);
    return launcher_ ? launcher_(std::string(url)) : true;
}

// ---- the bundle ----

StandInServices::StandInServices(StandInSetup setup) {
    // A missing script or trace is replaced by one owned here, and setup is pointed at it, so the
    // code below can use both without asking who owns them.
    if (!setup.script) {
        own_script_ = std::make_unique<ServiceScript>();
        setup.script = own_script_.get();
    }
    if (!setup.trace) {
        own_trace_ = std::make_unique<Trace>();
        own_trace_->set_time(setup.time);
        setup.trace = own_trace_.get();
    }
    log_ =
        std::make_unique<StandInLog>(*setup.trace, setup.diagnostics ? *setup.diagnostics : std::cerr, setup.verbose);
    // Must come after the script, trace and log it refers to, and before the services built on it.
    // It is shared so that ads and forms handed to the game can hold it weakly and notice when it
    // is gone.
    core_ = std::make_shared<StandInCore>(
        StandInCore{*setup.script, *setup.trace, *log_, Timeline(setup.time), {}, {}, {}, {}, {}, {}, 0});
    prefs_ = std::make_unique<TracedPrefStore>(setup.prefs ? std::move(setup.prefs) : memory_store(), *setup.trace);
    ads_ = std::make_unique<StandInAds>(*core_);
    mobile_ads_ = std::make_unique<StandInMobileAds>(core_);
    haptics_ = std::make_unique<StandInHaptics>(*core_);
    capture_ = std::make_unique<StandInCapture>(*core_);
    browser_ = std::make_unique<StandInBrowser>(*core_);
    platform_ = std::make_unique<StandInPlatform>(*core_);

    // These are plain pointers into members of this bundle, and update captures this, so the
    // bundle must outlive every user of services_ and stay at one address.
    services_.prefs = prefs_.get();
    services_.log = log_.get();
    services_.ads = ads_.get();
    services_.mobile_ads = mobile_ads_.get();
    services_.haptics = haptics_.get();
    services_.capture = capture_.get();
    services_.browser = browser_.get();
    services_.platform = platform_.get();
    services_.trace = setup.trace;
    services_.update = [this] { update(); };
}

StandInServices::~StandInServices() = default;

// True means the close was accepted and will be delivered at the next update, not that it has
// happened. False means nothing of that kind could be closed. For the consent form, closing is the
// same as accepting.
bool StandInServices::close_overlay(OverlayKind kind) {
    switch (kind) {
        case OverlayKind::AppOpen: return mobile_ads_->close_showing();
        case OverlayKind::Interstitial: return ads_->close_showing_interstitial();
        case OverlayKind::Rewarded: return ads_->close_showing_rewarded();
        case OverlayKind::ConsentForm: return mobile_ads_->accept_showing_consent();
    }
    return false;
}

}  // namespace morsel
