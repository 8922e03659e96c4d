/*
 * Turns the game's named vibration requests into calls on one bound haptics service. The presets
 * share a helper that checks the isVibrate switch for gated requests and then that a service is
 * bound; the other working calls make their own checks. The switch lives on the single instance,
 * made on first use, while the service pointer is a file-level global, so binding and first use
 * may come in either order.
 */
#include "game/feedback/VibrationManager.hpp"

#include <memory>

namespace morsel::game {

namespace {
// Borrowed, not owned: the bound service must outlive its use here.
Haptics* g_haptics = nullptr;
std::unique_ptr<VibrationManager>& holder() {
    static std::unique_ptr<VibrationManager> instance;
    return instance;
}
}  // namespace

VibrationManager& VibrationManager::Instance() {
    auto& h = holder();
    if (!h) h.reset(new VibrationManager());
    return *h;
}

void VibrationManager::bind(Haptics* haptics) { g_haptics = haptics; }

void VibrationManager::preset(HapticPreset p, bool gated) {
    if (gated && !Instance().isVibrate) return;
    if (g_haptics) g_haptics->play(p);
}

void VibrationManager::SoftVibration() { preset(HapticPreset::Soft, true); }
void VibrationManager::LightVibration() { preset(HapticPreset::Light, true); }
void VibrationManager::MediumVibration() { preset(HapticPreset::Medium, true); }
void VibrationManager::HeavyVibration() { preset(HapticPreset::Heavy, true); }
void VibrationManager::FailureVibration() { preset(HapticPreset::Failure, true); }
void VibrationManager::SelectionVibration() { preset(HapticPreset::Selection, false); }

void VibrationManager::TransientHaptic() {
    if (Instance().isVibrate && g_haptics) g_haptics->transient(0.5f, 0.5f);
}

void VibrationManager::ContinueVibaration(float intensity, float sharpnes, float duration) {
    if (Instance().isVibrate && g_haptics) g_haptics->continuous(intensity, sharpnes, duration);
}

void VibrationManager::StopVibration() {
    if (Instance().isVibrate && g_haptics) g_haptics->stop();
}

// Still ends a running vibration after isVibrate has been turned off, when StopVibration() would
// do nothing.
void VibrationManager::StopContinueVibration() {
    if (g_haptics) g_haptics->stop();
}

void VibrationManager::PlayAHAP(int) {}

}  // namespace morsel::game
