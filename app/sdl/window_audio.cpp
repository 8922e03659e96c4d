// The window's audio device: a thin sink. SDL's audio thread asks GameSound for each block; the
// mixer's own lock keeps the game's thread and this one apart.
#include "app/sdl/window_audio.hpp"

#include "app/game_sound.hpp"
#include "app/sdl/window.hpp"

#ifdef MORSEL_HAVE_SDL2
#include <SDL.h>
#endif

namespace morsel::app {

struct WindowAudio::Impl {
#ifdef MORSEL_HAVE_SDL2
    SDL_AudioDeviceID device = 0;
#endif
    GameSound* sound = nullptr;
};

WindowAudio::WindowAudio(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WindowAudio::~WindowAudio() {
#ifdef MORSEL_HAVE_SDL2
    if (impl_ && impl_->device) SDL_CloseAudioDevice(impl_->device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
#endif
}

std::unique_ptr<WindowAudio> WindowAudio::open(GameSound& sound) {
#ifdef MORSEL_HAVE_SDL2
    QuietStderr quiet;  // no sound card is no news to a player
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->sound = &sound;
    SDL_AudioSpec want{}, have{};
    want.freq = GameSound::sample_rate();
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.userdata = impl.get();
    want.callback = [](void* user, Uint8* stream, int bytes) {
        static_cast<Impl*>(user)->sound->pull(reinterpret_cast<float*>(stream),
                                              bytes / static_cast<int>(2 * sizeof(float)), 2);
    };
    // SDL converts to whatever the device wants; the mixer always makes the format asked for.
    impl->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!impl->device) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_PauseAudioDevice(impl->device, 0);
    return std::unique_ptr<WindowAudio>(new WindowAudio(std::move(impl)));
#else
    (void)sound;
    return nullptr;
#endif
}

}  // namespace morsel::app
