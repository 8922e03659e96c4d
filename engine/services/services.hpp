// The outside services the game talks to, as interfaces. Each has a stand-in (standins.hpp) that
// behaves like the real service, decided by a ServiceScript, and records every call in the Trace.
// Completion steps and events are delivered on the main thread, from Services::update, which the
// runner calls once per frame before the World steps.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morsel {

class Trace;

// ---- preference store ----
struct PrefEntry {
    std::string key;
    bool is_int = true;
    int int_value = 0;
    std::string string_value;
};

class PrefStore {
public:
    virtual ~PrefStore() = default;
    // A key keeps one type: reading it as the other type reads the default.
    virtual int get_int(std::string_view key, int fallback = 0) = 0;
    virtual void set_int(std::string_view key, int value) = 0;
    virtual std::string get_string(std::string_view key, std::string_view fallback = "") = 0;
    virtual void set_string(std::string_view key, std::string_view value) = 0;
    virtual std::vector<PrefEntry> entries() = 0;  // sorted by key
};

// ---- diagnostic log ----
enum class LogLevel { Info, Warning, Error };
class Log {
public:
    virtual ~Log() = default;
    virtual void write(LogLevel level, std::string_view text) = 0;
    void info(std::string_view t) { write(LogLevel::Info, t); }
    void warning(std::string_view t) { write(LogLevel::Warning, t); }
    void error(std::string_view t) { write(LogLevel::Error, t); }
};

// ---- ad-mediation package ----
enum class AdNetwork { Any, AdMob, Chartboost, SecondNetwork };
enum class BannerPosition { Top, Bottom };
const char* ad_network_name(AdNetwork n);

class AdMediation {
public:
    virtual ~AdMediation() = default;
    virtual bool consent_recorded() = 0;
    virtual void record_consent(bool granted) = 0;
    virtual void initialize() = 0;
    virtual bool initialized() = 0;
    virtual bool banner_on_screen() = 0;
    virtual void show_banner(BannerPosition pos, bool adaptive) = 0;
    virtual void hide_banner() = 0;
    virtual bool interstitial_available() = 0;
    // Shows that network's interstitial when it has one (Any: the package's own choice).
    virtual void show_interstitial(AdNetwork net, std::function<void()> done = nullptr) = 0;
    // Reports whether the video was watched to the end.
    virtual void show_rewarded(AdNetwork net, std::function<void(bool completed)> done) = 0;
    virtual void request_review() = 0;  // the rate-the-app prompt
};

// ---- mobile-ads SDK: app-open ads and the consent form ----
class AppOpenAd {
public:
    virtual ~AppOpenAd() = default;
    virtual bool can_show() = 0;
    // Presents the ad; an error text when it could not be presented (empty when it was).
    virtual std::string show() = 0;
    virtual void destroy() = 0;
    std::function<void()> on_opened;
    std::function<void()> on_closed;
    std::function<void(const std::string& error)> on_failed_to_open;
};

enum class ConsentStatus { Unknown, NotRequired, Required, Obtained };
enum class Orientation { Portrait, Landscape };

class ConsentForm {
public:
    virtual ~ConsentForm() = default;
    // The step runs when the user dismisses the form; error empty on success.
    virtual void show(std::function<void(const std::string& error)> dismissed) = 0;
};

class MobileAds {
public:
    virtual ~MobileAds() = default;
    // Exactly one completion step later: an ad, or nullptr with an error text.
    virtual void load_app_open(const std::string& ad_unit, Orientation o,
                               std::function<void(std::shared_ptr<AppOpenAd> ad, const std::string& error)> done) = 0;
    virtual void update_consent_info(bool under_age_of_consent, bool debug_geography_eea,
                                     std::function<void(const std::string& error)> done) = 0;
    virtual bool consent_form_available() = 0;
    virtual ConsentStatus consent_status() = 0;
    virtual void load_consent_form(
        std::function<void(std::shared_ptr<ConsentForm> form, const std::string& error)> done) = 0;
};

// ---- haptics ----
enum class HapticPreset { Soft, Light, Medium, Heavy, Selection, Failure, Success, Warning, Rigid };
const char* haptic_preset_name(HapticPreset p);
class Haptics {
public:
    virtual ~Haptics() = default;
    virtual void play(HapticPreset p) = 0;
    virtual void transient(float intensity, float sharpness) = 0;
    virtual void continuous(float intensity, float sharpness, float seconds) = 0;
    virtual void stop() = 0;
};

// ---- screen capture, browser, reachability, orientation ----
struct Texture;
class Object;
class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;
    // Renders `camera` into a texture of the given size; the step runs on the main thread.
    virtual void capture(Object& camera, int width, int height, std::function<void(std::shared_ptr<Texture>)> done) = 0;
};

class Browser {
public:
    virtual ~Browser() = default;
    // Opens only http and https addresses, never through a shell; false when refused.
    virtual bool open(std::string_view url) = 0;
};
// For content checks: adds "FIELD: why" to `errors` when `url` would be refused at the click, so
// validation catches an address that could never open. The rule is every browser's.
void check_link(std::string_view field, std::string_view url, std::vector<std::string>& errors);

class Platform {
public:
    virtual ~Platform() = default;
    virtual bool internet_reachable() = 0;
    virtual Orientation orientation() = 0;
};

// Everything a behaviour may reach outside the engine. Owned by the runner (or a test).
struct Services {
    PrefStore* prefs = nullptr;
    Log* log = nullptr;
    AdMediation* ads = nullptr;
    MobileAds* mobile_ads = nullptr;
    Haptics* haptics = nullptr;
    ScreenCapture* capture = nullptr;
    Browser* browser = nullptr;
    Platform* platform = nullptr;
    Trace* trace = nullptr;
    // Delivers due completion steps and events; called once per frame before the World steps.
    std::function<void()> update;
};

}  // namespace morsel
