// The window's pause menu: Escape (or a back gesture) opens it over the game instead of leaving.
// While it is open the game's time stands still (play.cpp stops stepping the World) and every
// pointer event is its own. Resume closes it, Quit leaves (progress is already saved), Settings
// shows the sound switch and "Show hints again". Drawn with the render core's 2D calls, after the
// rest of the frame.
#pragma once
#include <string>
#include <vector>

#include "engine/input.hpp"
#include "engine/render/framebuffer.hpp"
#include "engine/render/overlay.hpp"
#include "engine/world.hpp"

namespace morsel::app {

class PauseOverlay {
public:
    enum class Action { None, Resume, Quit };

    // The project's screen size in pixels: the units of pointer events and of the layout.
    PauseOverlay(int screen_width, int screen_height);

    bool open() const { return open_; }
    // Escape or back: opens it, or goes back a page, or closes it from its first page.
    void back();
    // A pointer event while open; a click (press and release on one button) acts. Settings
    // rows write to the World's store at once.
    Action pointer(const PointerEvent& e, World& w);
    void draw(render::Framebuffer& fb, World& w) const;

    // The buttons of the page showing, in screen pixels, for tests and drawing.
    struct ButtonRect {
        std::string label;
        render::Rect rect;
    };
    std::vector<ButtonRect> buttons(World& w) const;

private:
    int hit(World& w, float x, float y) const;
    float w_, h_;
    bool open_ = false;
    bool settings_ = false;
    int pressed_ = -1;
    bool hints_reset_ = false;
};

}  // namespace morsel::app
