// The sound rows of the menu's settings panel: effects and music volume in steps, and a mute.
// Each press is saved in the store at once; the sound reads the same keys.
#pragma once
#include "engine/behaviour.hpp"
#include "engine/handle.hpp"

namespace morsel {
class Text;
}

namespace morsel::game {

class SoundSettings : public Behaviour {
public:
    Ref<Text> effectsvalue, musicvalue, mutevalue;  // the labels that show the settings

    void on_enable() override { show(); }
    void effectsDown() { step_effects(-1); }
    void effectsUp() { step_effects(1); }
    void musicDown() { step_music(-1); }
    void musicUp() { step_music(1); }
    void toggleMute();

private:
    void step_effects(int by);
    void step_music(int by);
    void show();
};

void register_SoundSettings();

}  // namespace morsel::game
