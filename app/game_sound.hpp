// The game's sound for any sink: the content's clips made once at start, the mixer fed from the
// world's audio sources, the music of each scene's mood, and the player's volume settings from
// the store. The window's SDL device and the browser's audio callback both only call pull().
// Nothing here touches the game's random generator or its trace.
#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include "engine/audio/mixer.hpp"
#include "engine/audio/sound_bank.hpp"

namespace morsel {
class World;
class AudioSource;
struct AudioClip;
}  // namespace morsel

namespace morsel::app {

class GameSound {
public:
    // Reads the content's sounds.json and makes every clip; `muted` (--mute, ?mute) silences all
    // of it whatever the settings say. Hooks the world until destroyed.
    GameSound(World& world, const std::filesystem::path& content_dir, bool muted);
    ~GameSound();
    GameSound(const GameSound&) = delete;
    GameSound& operator=(const GameSound&) = delete;

    // Once a frame after the world's step: loops whose sources stopped end, settings apply.
    void after_frame();
    // Minimised window or hidden page: silent until shown again.
    void set_hidden(bool hidden) { mixer_.set_paused(hidden); }
    // The sink's side: `frames` frames of `channels` interleaved floats at sample_rate().
    void pull(float* out, int frames, int channels) { mixer_.render(out, frames, channels); }
    static constexpr int sample_rate() { return audio::kSampleRate; }

    const std::string& problem() const { return problem_; }  // why the content's sound did not load
    audio::Mixer& mixer() { return mixer_; }

private:
    void played(AudioSource& a, const AudioClip& c);
    void scene_loaded(const std::string& name);

    World& world_;
    audio::SoundBank bank_;
    audio::Mixer mixer_;
    bool muted_;
    std::string problem_, mood_;
    int frames_ = 0;
    std::function<void(AudioSource&, const AudioClip&)> previous_play_;
    std::function<void(const std::string&, int)> previous_loaded_;
};

}  // namespace morsel::app
