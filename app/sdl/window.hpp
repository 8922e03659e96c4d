// The SDL2 window: a portrait window of the project's screen shape, scaled to fit the display, that
// shows a drawn frame and turns the mouse (or a touch) into pointer events in the project's screen
// pixels. It draws nothing itself and knows no game. Polled and presented once per window frame,
// on the main thread. Only built with SDL2 (MORSEL_HAVE_SDL2).
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets.hpp"
#include "engine/input.hpp"

namespace morsel::app {

// Window pixels per screen pixel that fit a screen of screen_w x screen_h into a display area of
// display_w x display_h, leaving a margin; never above 1.
float window_scale(int screen_w, int screen_h, int display_w, int display_h);

// The drawing size for a display of `density` device pixels per window pixel (1 or less, or not
// a number: unknown), when the window shows `pixels_w` x `pixels_h` device pixels: the project's
// `frame_w` x `frame_h` times the density, at most twice it each way (a frame has to stay within
// its budget on a CPU) and no larger than the window's pixels; never below the project's size.
std::pair<int, int> density_draw_size(int frame_w, int frame_h, float density, int pixels_w, int pixels_h);

// While it lives, the process's standard error goes nowhere: the audio and display libraries
// print their probing (a missing sound card, no Wayland) there, which is no news to a player.
class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

class Window {
public:
    // `screen_*`: the project's screen size (pointer units); `frame_*`: the size of the frames
    // present() gets. nullptr with a reason in `error` when no window can be opened.
    static std::unique_ptr<Window> open(const std::string& title, int screen_w, int screen_h, int frame_w, int frame_h,
                                        std::string& error);
    ~Window();

    // Appends the pointer events since the last call; false once the window was closed.
    bool poll(std::vector<PointerEvent>& out);
    // Whether Escape (or a back key) was pressed since the last call.
    bool take_back();
    // Shows `frame` (frame_w x frame_h, RGBA), scaled to the window and letterboxed; false when it
    // is the frame already on screen, which is then left as it is. `unchanged`: the caller knows
    // it is the frame last presented, so it is not even compared unless the window lost it.
    bool present(const Texture& frame, bool unchanged = false);
    // The window's size in window pixels.
    std::pair<int, int> size() const;
    // Device pixels per window pixel: what the drawable holds against the window's size (a
    // high-density display on Wayland or a Mac), else the display's DPI against 96 where it says
    // 144 or more; 1 where neither knows better.
    float pixel_density() const;
    // The window's drawable size in device pixels.
    std::pair<int, int> pixel_size() const;
    // Frames of frame_w x frame_h from now on; false with a reason in `error` (the old size stays).
    bool set_frame_size(int frame_w, int frame_h, std::string& error);
    // Minimised or hidden: nothing of the game is seen (or should be heard).
    bool minimised() const;

    struct Impl;

private:
    explicit Window(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace morsel::app
