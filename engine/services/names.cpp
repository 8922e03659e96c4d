// Printable names of the service enums, as the trace and the diagnostic log write them.
// Pure lookups; usable from any phase.
#include "engine/services/services.hpp"

namespace morsel {

const char* ad_network_name(AdNetwork n) {
    switch (n) {
        case AdNetwork::Any: return "Any";
        case AdNetwork::AdMob: return "AdMob";
        case AdNetwork::Chartboost: return "Chartboost";
        case AdNetwork::SecondNetwork: return "SecondNetwork";
    }
    return "Any";
}

const char* haptic_preset_name(HapticPreset p) {
    switch (p) {
        case HapticPreset::Soft: return "soft";
        case HapticPreset::Light: return "light";
        case HapticPreset::Medium: return "medium";
        case HapticPreset::Heavy: return "heavy";
        case HapticPreset::Selection: return "selection";
        case HapticPreset::Failure: return "failure";
        case HapticPreset::Success: return "success";
        case HapticPreset::Warning: return "warning";
        case HapticPreset::Rigid: return "rigid";
    }
    return "soft";
}

}  // namespace morsel
