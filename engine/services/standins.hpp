// The stand-ins of every outside service: they behave as the real services would, as the
// ServiceScript decides, and record each call in the Trace. They launch nothing and reach no
// network. Calls come from any phase; completion steps and events are delivered in
// StandInServices::update (Services::update), once per frame before the World steps.
#pragma once
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "engine/services/script.hpp"
#include "engine/services/services.hpp"
#include "engine/services/timeline.hpp"
#include "engine/trace.hpp"

namespace morsel {

struct Time;
struct Texture;
class StandInAppOpenAd;
struct StandInShown;

// What a window shows while the stand-ins keep something on screen. A headless host sets its own
// hooks, so screenshots show the same overlays.
enum class OverlayKind { AppOpen, Interstitial, Rewarded, ConsentForm };
struct StandInHooks {
    // A full-screen ad or form went up now; it stays `seconds` on the player's clock, or until
    // StandInServices::close_overlay() closes it sooner (negative: only until then, for an
    // app-open ad).
    std::function<void(OverlayKind kind, double seconds)> overlay_shown;
    // A haptic request, named as its trace event names it.
    std::function<void(std::string_view preset)> haptic;
};

// What the stand-ins share. Owned by StandInServices; the ads and forms handed to the game hold
// it weakly, so a handle kept past the bundle's end does nothing.
struct StandInCore {
    ServiceScript& script;
    Trace& trace;
    Log& log;
    Timeline timeline;
    // Held while on screen, as the SDK keeps a presented ad alive whoever let go of it.
    std::shared_ptr<StandInAppOpenAd> showing_app_open;
    // The latest timed ad or form of each kind, while its close can still be asked for.
    std::weak_ptr<StandInShown> showing_interstitial, showing_rewarded, showing_consent;
    StandInHooks hooks;
    // Ads asked to show while the consent form waits for an answer: they go up once it is answered.
    std::vector<std::function<void()>> held_for_form;
    int appopen_show_failed = 0;
    std::shared_ptr<StandInShown> untimed_consent = {};  // a form no timer keeps: held until answered

    bool form_unanswered() const;
    // Runs `go_up` now, or once the consent form on screen is answered.
    void when_no_form(std::function<void()> go_up);
};

// Seconds a full-screen ad or form stays up before it closes by itself.
inline constexpr double kInterstitialSeconds = 2.0;
inline constexpr double kRewardedSeconds = 3.0;
inline constexpr double kConsentFormSeconds = 1.0;

// Writes `log` trace events; prints warnings and errors to the diagnostics stream (info lines
// only when verbose), with control characters escaped.
class StandInLog final : public Log {
public:
    StandInLog(Trace& trace, std::ostream& diagnostics, bool verbose = false)
        : trace_(trace), out_(diagnostics), verbose_(verbose) {}
    void write(LogLevel level, std::string_view text) override;
    void set_verbose(bool on) { verbose_ = on; }

private:
    Trace& trace_;
    std::ostream& out_;
    bool verbose_;
};

// Wraps a real store so every set is also a `pref_set` trace event (after it is stored).
class TracedPrefStore final : public PrefStore {
public:
    TracedPrefStore(std::unique_ptr<PrefStore> inner, Trace& trace) : inner_(std::move(inner)), trace_(trace) {}
    int get_int(std::string_view key, int fallback) override { return inner_->get_int(key, fallback); }
    void set_int(std::string_view key, int value) override;
    std::string get_string(std::string_view key, std::string_view fallback) override {
        return inner_->get_string(key, fallback);
    }
    void set_string(std::string_view key, std::string_view value) override;
    std::vector<PrefEntry> entries() override { return inner_->entries(); }
    PrefStore& inner() { return *inner_; }

private:
    std::unique_ptr<PrefStore> inner_;
    Trace& trace_;
};

// The banner's height at the bottom (or top) of the screen, in screen pixels: screen controls
// stay clear of it.
inline constexpr float kBannerHeight = 100;

// The ad-mediation package. Initialisation completes `ad_latency` seconds after it is asked
// (and fails when offline then, so the game's retry asks again). Interstitials are available once
// initialised, online and `interstitial_fill`; a shown one closes after kInterstitialSeconds and
// then runs its step; one that is not available shows nothing and never runs its step. A
// rewarded video reports `rewarded_watched` (read when it is asked for) after kRewardedSeconds,
// or false at once when not initialised or offline. Either closes sooner when its close button
// is clicked (close_showing_*). Asked for while the consent form waits for an answer, either
// goes up (and starts its time) only once the form is answered. A banner shows at once when online.
class StandInAds final : public AdMediation {
public:
    explicit StandInAds(StandInCore& core) : core_(core) {}
    bool consent_recorded() override { return consent_recorded_; }
    void record_consent(bool granted) override;
    void initialize() override;
    bool initialized() override { return init_ == Init::Done; }
    bool banner_on_screen() override { return banner_; }
    void show_banner(BannerPosition pos, bool adaptive) override;
    void hide_banner() override;
    bool interstitial_available() override;
    void show_interstitial(AdNetwork net, std::function<void()> done = nullptr) override;
    void show_rewarded(AdNetwork net, std::function<void(bool completed)> done) override;
    void request_review() override;

    // The close button of the interstitial or rewarded video on screen: it closes at the next
    // delivery, with the same events and step as when its time runs out. A video closed before
    // its playing time is over was not watched to the end; closed after it, it was. False when
    // none is on screen or its close was already asked for; each closes once.
    bool close_showing_interstitial();
    bool close_showing_rewarded();

    bool consent_granted() const { return consent_granted_; }
    // Where the banner was last asked to show.
    BannerPosition banner_position() const { return banner_position_; }

private:
    enum class Init { None, Pending, Done };
    StandInCore& core_;
    bool consent_recorded_ = false, consent_granted_ = false;
    Init init_ = Init::None;
    bool banner_ = false;
    BannerPosition banner_position_ = BannerPosition::Bottom;
};

// The mobile-ads SDK. An app-open load completes `appopen_fill_after` seconds after the request
// (fill and reachability read at the request): an ad when it fills, else no ad and the error
// "No fill" ("Network error" offline). The first `appopen_show_failures` shows fail with an
// error and change nothing. A shown ad opens at the next delivery and closes
// `appopen_close_after` seconds after it opened, or, when that is negative, only when
// close_showing() is called (the window's close button); shown while the consent form waits for
// an answer, it opens once the form is answered. A destroyed ad fires nothing.
// Consent: the update completes after `ad_latency` (an error offline); until then the status is
// Unknown, afterwards the script's. A form is available while the status is Required or
// Obtained; a shown form is dismissed after kConsentFormSeconds, or at the next delivery once
// accept_showing_consent() is called (the window's accept button), which also records the
// answer: the status is Obtained from then on.
class StandInMobileAds final : public MobileAds {
public:
    explicit StandInMobileAds(std::shared_ptr<StandInCore> core) : core_(std::move(core)) {}
    void load_app_open(const std::string& ad_unit, Orientation o,
                       std::function<void(std::shared_ptr<AppOpenAd> ad, const std::string& error)> done) override;
    void update_consent_info(bool under_age_of_consent, bool debug_geography_eea,
                             std::function<void(const std::string& error)> done) override;
    bool consent_form_available() override;
    ConsentStatus consent_status() override;
    void load_consent_form(
        std::function<void(std::shared_ptr<ConsentForm> form, const std::string& error)> done) override;

    // An app-open ad is on screen (shown and not yet closed or destroyed).
    bool app_open_showing() const;
    // Closes the app-open ad on screen, as its close button would; false when none is.
    bool close_showing();
    // Accepts the consent form on screen, as its accept button would; false when none is, or
    // its dismissal was already asked for.
    bool accept_showing_consent();

private:
    std::shared_ptr<StandInCore> core_;
    bool consent_updated_ = false;
};

// Haptics: records each request as a `haptic` event (preset name, or "transient", "continuous",
// "stop"). Fire-and-forget, as the real service is.
class StandInHaptics final : public Haptics {
public:
    explicit StandInHaptics(StandInCore& core) : core_(core) {}
    void play(HapticPreset p) override;
    void transient(float intensity, float sharpness) override;
    void continuous(float intensity, float sharpness, float seconds) override;
    void stop() override;

private:
    StandInCore& core_;
};

// Screen capture: at the next delivery, renders the camera (when it still exists) with the
// renderer, or makes a blank texture of the asked size when there is none, records a `photo`
// event and hands the texture to the step. With a photo folder, each photo is also written there
// as a new PNG file (photo-0001.png, ..., numbered on after the highest in the folder, never
// replacing a file or following a link), whose path the event carries.
class StandInCapture final : public ScreenCapture {
public:
    // Pixels of width x height; `camera` is null when it was destroyed before the delivery.
    using Renderer = std::function<std::shared_ptr<Texture>(Object* camera, int width, int height)>;
    explicit StandInCapture(StandInCore& core) : core_(core) {}
    void capture(Object& camera, int width, int height, std::function<void(std::shared_ptr<Texture>)> done) override;
    void set_renderer(Renderer r) { renderer_ = std::move(r); }
    void set_photo_folder(std::filesystem::path folder) { folder_ = std::move(folder); }

private:
    std::string write_photo(const Texture& t);
    StandInCore& core_;
    Renderer renderer_;
    std::filesystem::path folder_;
    int photos_ = 0;
};

// The browser: refuses (and logs a warning for) anything link_refusal refuses; records the
// others as `link_opened` and hands them to the launcher, when one is set (the windowed game
// sets open_in_system_browser). Headless, nothing is launched.
class StandInBrowser final : public Browser {
public:
    using Launcher = std::function<bool(const std::string& url)>;
    explicit StandInBrowser(StandInCore& core) : core_(core) {}
    bool open(std::string_view url) override;
    void set_launcher(Launcher l) { launcher_ = std::move(l); }

private:
    StandInCore& core_;
    Launcher launcher_;
};

// Reachability is the script's `online`, read at each call; the screen is portrait.
class StandInPlatform final : public Platform {
public:
    explicit StandInPlatform(StandInCore& core) : core_(core) {}
    bool internet_reachable() override { return core_.script.online; }
    Orientation orientation() override { return Orientation::Portrait; }

private:
    StandInCore& core_;
};

struct StandInSetup {
    // Read at each call, so changing a field changes the services from then on. The bundle owns
    // a default one when none is given.
    ServiceScript* script = nullptr;
    // Must outlive the bundle. The bundle owns one when none is given (and then gives it `time`).
    Trace* trace = nullptr;
    const Time* time = nullptr;                  // the player's clock, World::time(); may also be set later
    std::unique_ptr<PrefStore> prefs = nullptr;  // wrapped so sets are traced; a memory store when null
    std::ostream* diagnostics = nullptr;         // where warnings and errors go; standard error when null
    bool verbose = false;                        // info log lines too
};

// Owns every stand-in and fills a Services with them. Steps still pending when it is destroyed
// never run; ads and forms the game still holds then do nothing.
class StandInServices {
public:
    explicit StandInServices(StandInSetup setup = {});
    ~StandInServices();
    StandInServices(const StandInServices&) = delete;
    StandInServices& operator=(const StandInServices&) = delete;

    Services& services() { return services_; }
    // Delivers due completion steps and events, in time order (Services::update calls this).
    void update() { core_->timeline.deliver_due(); }
    // The clock the steps are due on (and the owned trace's, when the bundle owns it).
    void set_time(const Time* time) {
        core_->timeline.set_time(time);
        if (own_trace_) own_trace_->set_time(time);
    }

    ServiceScript& script() { return core_->script; }
    Trace& trace() { return core_->trace; }
    Timeline& timeline() { return core_->timeline; }
    StandInLog& log() { return *log_; }
    TracedPrefStore& prefs() { return *prefs_; }
    StandInAds& ads() { return *ads_; }
    StandInMobileAds& mobile_ads() { return *mobile_ads_; }
    StandInHaptics& haptics() { return *haptics_; }
    StandInCapture& capture() { return *capture_; }
    StandInBrowser& browser() { return *browser_; }
    StandInPlatform& platform() { return *platform_; }
    // Replaces the window's hooks; empty hooks (the default) call nothing.
    void set_hooks(StandInHooks hooks) { core_->hooks = std::move(hooks); }
    // The window's close or accept button on the overlay of `kind`; true when something on
    // screen will close at the next delivery.
    bool close_overlay(OverlayKind kind);

private:
    std::unique_ptr<ServiceScript> own_script_;
    std::unique_ptr<Trace> own_trace_;
    std::unique_ptr<StandInLog> log_;
    std::shared_ptr<StandInCore> core_;
    std::unique_ptr<TracedPrefStore> prefs_;
    std::unique_ptr<StandInAds> ads_;
    std::unique_ptr<StandInMobileAds> mobile_ads_;
    std::unique_ptr<StandInHaptics> haptics_;
    std::unique_ptr<StandInCapture> capture_;
    std::unique_ptr<StandInBrowser> browser_;
    std::unique_ptr<StandInPlatform> platform_;
    Services services_;
};

}  // namespace morsel
