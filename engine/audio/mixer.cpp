// The mixer (see mixer.hpp). Gains move smoothly, voices fade in and out over a few
// milliseconds, and a peak follower keeps the sum under the ceiling, so nothing clicks or clips.
#include "engine/audio/mixer.hpp"

#include <algorithm>

#include "engine/audio/detsound.hpp"

namespace morsel::audio {

namespace {
// Seconds, turned into per-sample steps with rate_ where they are used.
constexpr double kFadeIn = 0.004, kFadeOut = 0.015, kSteal = 0.005, kCrossfade = 1.2;
constexpr float kDucked = 0.35f;
}  // namespace

// The step is the share of full level lost per sample, so 0.015 s at 48000 Hz gives -1/720. A
// voice already fading takes a new step only if it is steeper: a second stop can shorten a fade
// but never stretch it.
void Mixer::fade_out(Voice& v, double seconds) {
    float step = -1.f / static_cast<float>(std::max(1.0, seconds * rate_));
    if (!v.stopping() || step < v.fade_step) v.fade_step = step;
}

void Mixer::play(HandleId source, ClipPtr clip, float volume, bool loop, double delay) {
    if (!clip || clip->samples.empty()) return;
    Voice v;
    v.source = source;
    v.gain = std::clamp(volume, 0.f, 1.f);
    v.loop = loop;
    v.wait = static_cast<int64_t>(std::max(0.0, delay) * rate_);
    v.fade_step = 1.f / static_cast<float>(kFadeIn * rate_);
    std::lock_guard<std::mutex> g(lock_);
    if (clip->rise > 0) {
        // Replays close together climb (one star, the next, the next).
        auto& [last, steps] = rises_[clip->name];
        // now_ counts rendered samples, so closeness is measured in played time. With a rise of 2,
        // the third close replay has steps = 2 and runs at 2^(4/12), about 1.26 times the speed.
        bool close = steps >= 0 && last > 0 && now_ - last < static_cast<uint64_t>(clip->rise_within * rate_);
        steps = close ? steps + 1 : 0;
        // Zero means never played, so a play before the first rendered block is stored as 1.
        last = std::max<uint64_t>(now_, 1);
        v.step = semitones(clip->rise * steps);
    }
    v.clip = std::move(clip);
    int live = 0;
    for (auto& o : voices_) live += !o.stopping();
    // New voices go to the back, so the first one not stopping is the oldest. It stays in the list
    // while it fades, so the list can briefly exceed kMaxVoices.
    if (live >= kMaxVoices)
        for (auto& o : voices_)
            if (!o.stopping()) {
                fade_out(o, kSteal);  // the oldest gives way
                break;
            }
    voices_.push_back(std::move(v));
}

void Mixer::stop_source(HandleId source) {
    std::lock_guard<std::mutex> g(lock_);
    for (auto& v : voices_)
        if (v.source == source) fade_out(v, kFadeOut);
}

// The callback runs with lock_ held, so it must not call back into the mixer. One-shot voices are
// left to finish by themselves.
void Mixer::keep_alive(const std::function<bool(HandleId)>& still_playing) {
    std::lock_guard<std::mutex> g(lock_);
    for (auto& v : voices_)
        if (v.loop && !v.stopping() && !still_playing(v.source)) fade_out(v, kFadeOut);
}

void Mixer::set_music(ClipPtr loop) {
    std::lock_guard<std::mutex> g(lock_);
    // Asking for the loop already playing must not restart it.
    if (music_[0].clip == loop) return;
    music_[1] = music_[0];
    music_[1].target = 0;
    music_[0] = MusicSlot{std::move(loop), 0, 0, 1};
}

void Mixer::set_volumes(float effects, float music) {
    std::lock_guard<std::mutex> g(lock_);
    effects_ = std::clamp(effects, 0.f, 1.f);
    music_volume_ = std::clamp(music, 0.f, 1.f);
}

void Mixer::set_muted(bool muted) {
    std::lock_guard<std::mutex> g(lock_);
    muted_ = muted;
}

void Mixer::set_paused(bool paused) {
    std::lock_guard<std::mutex> g(lock_);
    paused_ = paused;
}

int Mixer::active_voices() const {
    std::lock_guard<std::mutex> g(lock_);
    int n = 0;
    for (auto& v : voices_) n += !v.stopping();
    return n;
}

// Reads between two samples: pos 2.25 gives s[2] plus a quarter of the way to s[3]. The last
// sample blends into the first for a loop, or into silence. Needs pos below the clip's length,
// which render ensures by ending one-shots there.
float Mixer::sample(Voice& v) {
    const std::vector<float>& s = v.clip->samples;
    size_t n = s.size(), i = static_cast<size_t>(v.pos);
    float f = static_cast<float>(v.pos - static_cast<double>(i));
    float a = s[i], b = i + 1 < n ? s[i + 1] : v.loop ? s[0] : 0.f;
    v.pos += v.step;
    if (v.loop && v.pos >= static_cast<double>(n)) v.pos -= static_cast<double>(n);
    return a + (b - a) * f;
}

void Mixer::render(float* out, int frames, int channels) {
    std::lock_guard<std::mutex> g(lock_);
    size_t nf = static_cast<size_t>(std::max(frames, 0));
    channels = std::max(channels, 1);
    // Muting only silences the output while voices and music move on; pausing also freezes them
    // once the master gain reaches zero.
    bool silent_target = muted_ || paused_;
    if (paused_ && master_ <= 0) {
        std::fill(out, out + nf * static_cast<size_t>(channels), 0.f);
        return;  // held: nothing moves while the window is away
    }
    mono_.assign(nf * 2, 0.f);
    float* fx = mono_.data();
    float* mu = mono_.data() + nf;

    bool speaking = false;
    for (Voice& v : voices_) {
        // A delay may end inside a block: with wait 700 and blocks of 512, the first block is
        // skipped and the voice starts at sample 188 of the second.
        size_t first = static_cast<size_t>(std::min<int64_t>(v.wait, static_cast<int64_t>(nf)));
        v.wait -= static_cast<int64_t>(first);
        if (v.wait > 0) continue;
        if (v.clip->kind == Kind::voice && !v.stopping()) speaking = true;
        for (size_t i = first; i < nf; ++i) {
            v.fade = std::clamp(v.fade + v.fade_step, 0.f, 1.f);
            fx[i] += sample(v) * v.gain * v.fade;
            if (!v.loop && v.pos >= static_cast<double>(v.clip->samples.size())) {
                // Marks the finished voice so the sweep below removes it.
                v.fade = 0, v.fade_step = -1;
                break;
            }
            if (v.stopping() && v.fade <= 0) break;
        }
    }
    // Both tests are needed, since a voice yet to fade in may also be at zero.
    std::erase_if(voices_, [](const Voice& v) { return v.stopping() && v.fade <= 0; });

    float xstep = 1.f / static_cast<float>(kCrossfade * rate_);
    for (MusicSlot& m : music_) {
        if (!m.clip) continue;
        const std::vector<float>& s = m.clip->samples;
        for (size_t i = 0; i < nf; ++i) {
            m.gain += std::clamp(m.target - m.gain, -xstep, xstep);
            mu[i] += s[m.pos] * m.gain;
            if (++m.pos >= s.size()) m.pos = 0;
        }
        if (m.target <= 0 && m.gain <= 0) m.clip = nullptr;
    }

    float k_bus = 1.f / (0.03f * static_cast<float>(rate_));
    // Music dips quickly under speech and returns more slowly.
    float k_duck = 1.f / ((speaking ? 0.12f : 0.5f) * static_cast<float>(rate_));
    float master_target = silent_target ? 0.f : 1.f, duck_target = speaking ? kDucked : 1.f;
    float release = 1.f - 1.f / (0.12f * static_cast<float>(rate_));
    for (size_t i = 0; i < nf; ++i) {
        master_ += (master_target - master_) * k_bus;
        // The easing alone only creeps towards zero; the snap lets the paused early return take
        // effect.
        if (silent_target && master_ < 1e-4f) master_ = 0;
        fx_gain_ += (effects_ - fx_gain_) * k_bus;
        music_gain_ += (music_volume_ - music_gain_) * k_bus;
        duck_ += (duck_target - duck_) * k_duck;
        float x = (fx[i] * fx_gain_ + mu[i] * music_gain_ * duck_) * master_;
        float ax = x < 0 ? -x : x;
        // The follower jumps to a peak at once and decays slowly. As it is never below the current
        // level, scaling by ceiling over envelope holds the peak: an envelope of twice the ceiling
        // halves the sample.
        limiter_env_ = std::max(ax, limiter_env_ * release);
        if (limiter_env_ > kCeiling) x = std::clamp(x * (kCeiling / limiter_env_), -kCeiling, kCeiling);
        for (int c = 0; c < channels; ++c) out[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = x;
    }
    now_ += nf;
}

}  // namespace morsel::audio
