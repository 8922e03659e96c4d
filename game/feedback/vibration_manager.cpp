/*
 * Passes vibration requests to the world's haptics service, looked up afresh on each call so that
 * no pointer is kept. The presets share preset(), whose `gated` argument decides whether isVibrate
 * counts; the transient and continuous calls test the switch themselves.
 */
#include "game/feedback/vibration_manager.hpp"

#include "engine/world.hpp"
#include "game/context.hpp"

namespace morsel::game {

VibrationManager& VibrationManager::Instance(World& w) { return game_context(w).vibration; }

// has_services() comes first, so services() is not asked for in a world that has none.
Haptics* VibrationManager::haptics() const { return world_.has_services() ? world_.services().haptics : nullptr; }

void VibrationManager::preset(HapticPreset p, bool gated) {
    if (gated && !isVibrate) return;
    if (Haptics* h = haptics()) h->play(p);
}

void VibrationManager::SoftVibration() { preset(HapticPreset::Soft, true); }
void VibrationManager::LightVibration() { preset(HapticPreset::Light, true); }
void VibrationManager::MediumVibration() { preset(HapticPreset::Medium, true); }
void VibrationManager::HeavyVibration() { preset(HapticPreset::Heavy, true); }
void VibrationManager::FailureVibration() { preset(HapticPreset::Failure, true); }
void VibrationManager::SelectionVibration() { preset(HapticPreset::Selection, false); }

void VibrationManager::TransientHaptic() {
    if (Haptics* h = haptics(); isVibrate && h) h->transient(0.5f, 0.5f);
}

void VibrationManager::ContinueVibration(float intensity, float sharpness, float duration) {
    if (Haptics* h = haptics(); isVibrate && h) h->continuous(intensity, sharpness, duration);
}

void VibrationManager::StopVibration() {
    if (Haptics* h = haptics(); isVibrate && h) h->stop();
}

void VibrationManager::StopContinueVibration() {
    // Leaves isVibrate out, so a continuous vibration begun before the switch went off can still
    // be ended. StopVibration() does nothing in that state.
    if (Haptics* h = haptics()) h->stop();
}

void VibrationManager::PlayAHAP(int) {}

}  // namespace morsel::game
