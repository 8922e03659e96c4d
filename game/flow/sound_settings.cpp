/*
 * Turns presses on the sound panel into stored settings and redraws the labels from what was
 * stored. Each press reads the current value, changes it, writes it back and calls show(), so the
 * store is the only copy and the labels follow it. Enabling the panel calls show() too. Without a
 * store, presses and redraws do nothing and the labels keep their text.
 */
#include "game/flow/sound_settings.hpp"

#include <algorithm>

#include "engine/registry.hpp"
#include "engine/services/services.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"
#include "game/keys.hpp"

namespace morsel::game {

namespace {

// The key functions use the store without checking for it, so the members here must call this
// first.
bool has_store(const World& w) { return w.has_services() && w.services().prefs; }

int effects(const World& w) { return read_or(w, keys::volume_effects, kDefaultEffectsVolume); }
int music(const World& w) { return read_or(w, keys::volume_music, kDefaultMusicVolume); }

// As a share, which reads the same whatever the number of steps.
std::string bar(int v) {
    // The clamp keeps an out-of-range stored value within 0% to 100%. Multiplying before dividing
    // matters in whole numbers: if there were 10 steps, 3 would give 300 / 10 = 30, while 3 / 10
    // would give 0.
    v = std::clamp(v, 0, kVolumeSteps);
    return std::to_string(v * 100 / kVolumeSteps) + "%";
}

void set(const Ref<Text>& t, const std::string& s) {
    if (Text* x = t.get()) x->text = s;
}

}  // namespace

void SoundSettings::step_effects(int by) {
    if (!has_store(world())) return;
    // Clamping after the step makes a press at either end harmless: 0 with a step of -1 stays 0.
    write(world(), keys::volume_effects, std::clamp(effects(world()) + by, 0, kVolumeSteps));
    show();
}

void SoundSettings::step_music(int by) {
    if (!has_store(world())) return;
    write(world(), keys::volume_music, std::clamp(music(world()) + by, 0, kVolumeSteps));
    show();
}

void SoundSettings::toggleMute() {
    if (!has_store(world())) return;
    // A key never written counts as 0, meaning not muted, so the first press stores 1. Any other
    // nonzero value also counts as muted and goes back to 0.
    write(world(), keys::sound_muted, read_or(world(), keys::sound_muted, 0) ? 0 : 1);
    show();
}

void SoundSettings::show() {
    if (!has_store(world())) return;
    set(effectsvalue, bar(effects(world())));
    set(musicvalue, bar(music(world())));
    set(mutevalue, read_or(world(), keys::sound_muted, 0) ? "Sound: off" : "Sound: on");
}

void register_SoundSettings() {
    registry()
        .add<SoundSettings>("SoundSettings")
        .field("effectsvalue", &SoundSettings::effectsvalue)
        .field("musicvalue", &SoundSettings::musicvalue)
        .field("mutevalue", &SoundSettings::mutevalue)
        .op("effectsDown", &SoundSettings::effectsDown)
        .op("effectsUp", &SoundSettings::effectsUp)
        .op("musicDown", &SoundSettings::musicDown)
        .op("musicUp", &SoundSettings::musicUp)
        .op("toggleMute", &SoundSettings::toggleMute);
}

}  // namespace morsel::game
