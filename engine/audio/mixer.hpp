// The mixer: voices of made clips on an effects bus, one music loop (crossfading to the next) on
// a music bus that ducks under voice lines, volumes and mute, and a limiter so the output never
// clips. Platform-free: a sink (SDL's audio thread, the browser's audio callback) pulls PCM with
// render(); the game's thread calls the rest. One lock guards both sides; each call is short.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/audio/synth.hpp"
#include "engine/handle.hpp"

namespace morsel::audio {

class Mixer {
public:
    explicit Mixer(int rate = kSampleRate) : rate_(rate) {}

    // Starts `clip` for `source`, `delay` seconds from now. A loop repeats until its source stops
    // (stop_source or keep_alive).
    void play(HandleId source, ClipPtr clip, float volume, bool loop, double delay = 0);
    // Fades out every voice of `source`.
    void stop_source(HandleId source);
    // Fades out the loops whose source is no longer playing.
    void keep_alive(const std::function<bool(HandleId)>& still_playing);
    // Crossfades to `loop` (nullptr: fades the music out). The same loop again changes nothing.
    void set_music(ClipPtr loop);
    void set_volumes(float effects, float music);
    void set_muted(bool muted);
    // Minimised or hidden: fades to silence and holds every voice where it is.
    void set_paused(bool paused);
    int active_voices() const;

    // `frames` frames of `channels` interleaved floats, always in [-1, 1].
    void render(float* out, int frames, int channels = 1);

    static constexpr int kMaxVoices = 24;
    static constexpr float kCeiling = 0.89f;  // -1 dBFS

private:
    struct Voice {
        ClipPtr clip;
        HandleId source{};
        double pos = 0, step = 1;
        int64_t wait = 0;                         // samples before it starts
        float gain = 1, fade = 0, fade_step = 0;  // fade runs 0..1; stopping when fade_step < 0
        bool loop = false;
        bool stopping() const { return fade_step < 0; }
    };
    struct MusicSlot {
        ClipPtr clip;
        size_t pos = 0;
        float gain = 0, target = 0;
    };
    void fade_out(Voice& v, double seconds);
    float sample(Voice& v);

    int rate_;
    mutable std::mutex lock_;
    std::vector<Voice> voices_;
    MusicSlot music_[2];                                     // [0] the current loop, [1] the one fading out
    std::map<std::string, std::pair<uint64_t, int>> rises_;  // clip: last start (samples), steps up
    uint64_t now_ = 0;                                       // samples rendered
    float effects_ = 1, music_volume_ = 0.7f;
    bool muted_ = false, paused_ = false;
    float master_ = 0, duck_ = 1, fx_gain_ = 1, music_gain_ = 0.7f;  // smoothed; the start fades in
    float limiter_env_ = 0;
    std::vector<float> mono_;
};

}  // namespace morsel::audio
