// The window's tone synthesis and mixing. Voices are added on the main thread under SDL's audio
// lock and mixed on SDL's audio thread; without SDL2 (or without a device) there is no sound.
#include "app/window_audio.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "app/window.hpp"

#ifdef MORSEL_HAVE_SDL2
#include <SDL.h>
#endif

namespace morsel::app {

// Turns clip names into short synthetic tones and mixes the running ones into a mono float stream.
// A call to play fetches or builds the tone, then appends a voice to a shared list; mix advances
// each voice by one sample per frame and drops finished one-shots, while keep_alive removes loops
// whose source has stopped. The voice list is the state both threads touch, so play and keep_alive
// change it under the device lock. The sample rate has to be settled before the first play,
// because cached tones are built at that rate.
std::vector<float> make_tone(std::string_view clip, float length_seconds, int rate) {
    uint32_t h = 2166136261u;  // FNV-1a: a stable pitch per clip name
    for (char c : clip) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    double freq = 330.0 * std::pow(2.0, static_cast<double>(h % 24) / 12.0);
    double seconds = std::clamp(static_cast<double>(length_seconds), 0.05, static_cast<double>(kToneSeconds));
    size_t n = static_cast<size_t>(seconds * rate);
    std::vector<float> out(n);
    const double two_pi = 6.283185307179586, attack = 0.004, tau = seconds / 4;
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / rate;
        double env = std::min(1.0, t / attack) * std::exp(-t / tau);
        double fade = std::min(1.0, (seconds - t) / 0.01);  // no click at the end
        out[i] = static_cast<float>(env * fade * (std::sin(two_pi * freq * t) + 0.3 * std::sin(2 * two_pi * freq * t)));
    }
    return out;
}

struct WindowAudio::Impl {
#ifdef MORSEL_HAVE_SDL2
    SDL_AudioDeviceID device = 0;
#endif
    // Tones and loop periods are both counted in samples at this rate, so it must match the rate
    // at which mix is consumed.
    int rate = 44100;
    struct Voice {
        std::shared_ptr<const std::vector<float>> tone;
        size_t pos = 0;
        size_t period = 0;  // loops: samples between starts; 0 for a one-shot
        float gain = 0.2f;
        HandleId source{};
    };
    std::vector<Voice> voices;                                                            // guarded by the device lock
    std::map<std::string, std::shared_ptr<const std::vector<float>>, std::less<>> tones;  // main thread

    // A position runs past the end of its tone without reading it: a loop stays silent until its
    // period wraps it to 0, and a one-shot is dropped after the pass.
    void mix(float* out, int frames) {
        std::fill(out, out + frames, 0.f);
        for (Voice& v : voices) {
            const auto& t = *v.tone;
            for (int i = 0; i < frames; ++i) {
                if (v.pos < t.size()) out[i] += t[v.pos] * v.gain;
                ++v.pos;
                if (v.period && v.pos >= v.period) v.pos = 0;
            }
        }
        std::erase_if(voices, [](const Voice& v) { return !v.period && v.pos >= v.tone->size(); });
        // Voices simply add up, so several loud ones together can exceed full scale and are
        // clipped here.
        for (int i = 0; i < frames; ++i) out[i] = std::clamp(out[i], -1.f, 1.f);
    }
};

WindowAudio::WindowAudio(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WindowAudio::~WindowAudio() {
#ifdef MORSEL_HAVE_SDL2
    // Closing the device ends its callback, which holds a raw pointer to the Impl, so this must
    // come before impl_ is destroyed.
    if (impl_ && impl_->device) SDL_CloseAudioDevice(impl_->device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
#endif
}

std::unique_ptr<WindowAudio> WindowAudio::open() {
#ifdef MORSEL_HAVE_SDL2
    QuietStderr quiet;  // no sound card is no news to a player
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    auto impl = std::make_unique<Impl>();
    SDL_AudioSpec want{}, have{};
    want.freq = impl->rate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;
    // The callback keeps this raw pointer. Moving the unique_ptr later leaves the Impl at the same
    // address, so it stays valid.
    want.userdata = impl.get();
    want.callback = [](void* user, Uint8* stream, int bytes) {
        static_cast<Impl*>(user)->mix(reinterpret_cast<float*>(stream), bytes / static_cast<int>(sizeof(float)));
    };
    // The final 0 allows no format changes: SDL converts for the hardware, and mix can count on
    // mono floats at the wanted rate.
    impl->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!impl->device) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // SDL opens devices paused; the callback starts running from here.
    SDL_PauseAudioDevice(impl->device, 0);
    return std::unique_ptr<WindowAudio>(new WindowAudio(std::move(impl)));
#else
    return nullptr;
#endif
}

std::unique_ptr<WindowAudio> WindowAudio::pulled(int rate) {
    auto impl = std::make_unique<Impl>();
    // The floor keeps the highest overtone, about 2492 Hz, below half the sample rate.
    impl->rate = std::max(8000, rate);
    return std::unique_ptr<WindowAudio>(new WindowAudio(std::move(impl)));
}

void WindowAudio::mix(float* out, int frames) { impl_->mix(out, frames); }

void WindowAudio::play(HandleId source, std::string_view clip, float length_seconds, float volume, bool loop) {
    // The length is part of the key because it shapes the samples: one clip at 0.1 s and at 0.3 s
    // has two cached tones.
    std::string key = std::string(clip) + "/" + std::to_string(length_seconds);
    auto it = impl_->tones.find(key);
    if (it == impl_->tones.end())
        it = impl_->tones
                 .emplace(key, std::make_shared<const std::vector<float>>(make_tone(clip, length_seconds, impl_->rate)))
                 .first;
    Impl::Voice v;
    v.tone = it->second;
    v.gain = 0.2f * std::clamp(volume, 0.f, 1.f);
    v.source = source;
    // A 2 s loop at 44100 starts every 88200 samples, with silence after its tone. The period is
    // never shorter than the tone and never 0, which would make it a one-shot.
    if (loop)
        v.period = std::max(v.tone->size(), static_cast<size_t>(std::max(length_seconds, kToneSeconds) * impl_->rate));
#ifdef MORSEL_HAVE_SDL2
    if (impl_->device) SDL_LockAudioDevice(impl_->device);
#endif
    if (impl_->voices.size() >= 16) impl_->voices.erase(impl_->voices.begin());  // the oldest gives way
    impl_->voices.push_back(std::move(v));
#ifdef MORSEL_HAVE_SDL2
    if (impl_->device) SDL_UnlockAudioDevice(impl_->device);
#endif
}

void WindowAudio::keep_alive(const std::function<bool(HandleId source)>& still_playing) {
#ifdef MORSEL_HAVE_SDL2
    if (impl_->device) SDL_LockAudioDevice(impl_->device);
#endif
    // The callback runs with the lock held, so it should be quick and must not call play, which
    // would change the list during the erase. One-shots are not asked about.
    std::erase_if(impl_->voices, [&](const Impl::Voice& v) { return v.period && !still_playing(v.source); });
#ifdef MORSEL_HAVE_SDL2
    if (impl_->device) SDL_UnlockAudioDevice(impl_->device);
#endif
}

}  // namespace morsel::app
