// The one way the game asks for a vibration. A plain process-wide object, not a behaviour, so it
// outlives scenes; the runner binds it to the haptics service at start-up.
#pragma once
#include "engine/services.hpp"

namespace morsel::game {

class VibrationManager {
public:
    static VibrationManager& Instance();
    // The service requests go to; none (a tool, a test without haptics) makes every call a no-op.
    static void bind(Haptics* haptics);

    bool isVibrate = true;

    void SoftVibration();
    void LightVibration();
    void MediumVibration();
    void HeavyVibration();
    void FailureVibration();
    void SelectionVibration();  // not gated
    void TransientHaptic();
    void ContinueVibaration(float intensity, float sharpnes, float duration);
    void StopVibration();
    void StopContinueVibration();  // not gated
    void PlayAHAP(int index);

private:
    VibrationManager() = default;
    void preset(HapticPreset p, bool gated);
};

}  // namespace morsel::game
