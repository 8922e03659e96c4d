// What the stand-in services do, as a scenario or a settings file decides: reachability, ad fill
// and latency, whether videos are watched, the consent status. Changes apply from then on.
#pragma once
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "engine/services/services.hpp"

namespace morsel {

struct ServiceScript {
    bool online = true;
    // App-open ad: whether a load fills, seconds from the load request to its completion, and
    // seconds the ad stays open once shown (negative: until closed by the player's overlay).
    bool appopen_fill = true;
    double appopen_fill_after = 1.0;
    double appopen_close_after = 5.0;
    // How many show attempts fail to present the ad (negative: every one), counted per process.
    int appopen_show_failures = 0;
    // Interstitials and rewarded videos.
    bool interstitial_fill = true;
    bool rewarded_watched = true;
    double ad_latency = 1.0;  // seconds until a load or initialisation completes
    ConsentStatus consent = ConsentStatus::NotRequired;
    // Seconds a shown consent form stays before the stand-in answers it by itself; negative: only
    // the player's Accept answers it. Unset: kConsentFormSeconds, except in the window, where a
    // player is there to answer (morsel play makes it -1).
    std::optional<double> consent_form_close_after;
};

// A settings file that cannot be read, or a field in it with a wrong name, type or value.
class ServiceScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a settings file: a JSON object holding any of the fields above under the same names
// (seconds as numbers, consent as one of the names below); absent fields keep their defaults.
ServiceScript load_service_script(const std::filesystem::path& path);

// "unknown", "notrequired", "required", "obtained".
const char* consent_status_name(ConsentStatus s);
std::optional<ConsentStatus> parse_consent_status(std::string_view name);

}  // namespace morsel
