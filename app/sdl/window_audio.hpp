// Sound for the window: SDL2's audio device pulling the game's mixed sound (GameSound) on SDL's
// audio thread. It makes and decides nothing; without SDL2 or a device the game is silent.
#pragma once
#include <memory>

namespace morsel::app {

class GameSound;

class WindowAudio {
public:
    // nullptr when there is no audio device (or SDL2 audio is missing): the game stays silent.
    // `sound` must outlive the device.
    static std::unique_ptr<WindowAudio> open(GameSound& sound);
    ~WindowAudio();

    struct Impl;

private:
    explicit WindowAudio(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace morsel::app
