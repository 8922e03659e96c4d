// The one way the game asks for a vibration. Not a behaviour, so it outlives scenes: one a World,
// kept in its game context, sending to that world's haptics service.
#pragma once
#include "engine/services/services.hpp"

namespace morsel {
class World;
}

namespace morsel::game {

class VibrationManager {
public:
    explicit VibrationManager(World& w) : world_(w) {}
    VibrationManager(const VibrationManager&) = delete;
    VibrationManager& operator=(const VibrationManager&) = delete;

    // The world's manager.
    static VibrationManager& Instance(World& w);

    bool isVibrate = true;

    void SoftVibration();
    void LightVibration();
    void MediumVibration();
    void HeavyVibration();
    void FailureVibration();
    void SelectionVibration();  // not gated
    void TransientHaptic();
    void ContinueVibration(float intensity, float sharpness, float duration);
    void StopVibration();
    void StopContinueVibration();  // not gated
    void PlayAHAP(int index);

private:
    // None (a tool, a world without services) makes every call a no-op.
    Haptics* haptics() const;
    void preset(HapticPreset p, bool gated);
    World& world_;
};

}  // namespace morsel::game
