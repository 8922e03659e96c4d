// Sound for the window: each clip an audio source starts plays as a short generated tone (its
// pitch from the clip's name, so every clip sounds its own) through SDL2 audio. It plays no sound
// files and decides nothing: the game's audio sources say what starts. Voices start from the
// frame tick (World::on_audio_play) and are mixed on SDL's audio thread.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/handle.hpp"

namespace morsel::app {

// The tone for one clip, as samples at `rate` per second: a plucked sine with an overtone, at
// most kToneSeconds long. Pure: the same clip name gives the same samples.
inline constexpr float kToneSeconds = 0.35f;
std::vector<float> make_tone(std::string_view clip, float length_seconds, int rate);

class WindowAudio {
public:
    // nullptr when there is no audio device (or SDL2 audio is missing): the game stays silent.
    static std::unique_ptr<WindowAudio> open();
    // No device: whoever plays the sound pulls the mix (the browser's audio callback).
    static std::unique_ptr<WindowAudio> pulled(int rate);
    // Mono samples in -1..1 for the next `frames` frames; with a device, its thread calls this.
    void mix(float* out, int frames);
    ~WindowAudio();

    // Starts the clip's tone. A looping one repeats every max(length, kToneSeconds) seconds
    // while `still_playing(source)` says so (asked once per frame by keep_alive).
    void play(HandleId source, std::string_view clip, float length_seconds, float volume, bool loop);
    // Once per frame: ends the loops whose sources stopped.
    void keep_alive(const std::function<bool(HandleId source)>& still_playing);

    struct Impl;

private:
    explicit WindowAudio(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace morsel::app
