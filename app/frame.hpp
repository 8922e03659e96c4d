// The picture of one frame as the player sees it, drawn the same way by every front-end (the
// window, the headless screenshot, a browser page): the scene with its user interface, the banner,
// the full-screen overlays and the haptic cue, then the unsaved-progress notice on top. It needs
// no window library. Drawn once per shown frame, after the World has stepped.
#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "app/window_overlays.hpp"
#include "engine/render/scene_renderer.hpp"
#include "engine/world.hpp"

namespace morsel {
class StandInServices;
}

namespace morsel::app {

// The project's drawing size: half its screen (readable, and fast enough for the software
// renderer) unless it sets one.
std::pair<int, int> frame_size(const ProjectSettings& ps);

// A small strip at the top while the store refuses writes; it goes once they are saved again.
void draw_unsaved_notice(render::Framebuffer& fb, const char* text = "Progress cannot be saved right now");

// What covers the game besides the World itself.
struct FrameCover {
    const WindowOverlays* overlays = nullptr;  // none: nothing over the game
    StandInServices* stand_ins = nullptr;      // for the banner; none: no banner
    bool progress_unsaved = false;
    // `fb` still holds the frame last composed into it (nobody resized it or drew over it): keep
    // it when nothing it shows changed. Otherwise the frame is always drawn.
    bool may_keep = false;
};

class FrameComposer {
public:
    // Draws the frame, or with `cover.may_keep` leaves `fb` as it is when nothing it shows changed
    // since the last compose (the same camera, objects, particles, interface and covers: see
    // SceneRenderer::frame_key). Returns whether it drew.
    bool compose(World& w, render::Framebuffer& fb, const FrameCover& cover);
    // A photo: only what the camera sees, without the user interface or anything over the game.
    std::shared_ptr<Texture> photo(World& w, const Object* camera, int width, int height) {
        return renderer_.capture(w, camera, width, height);
    }

private:
    render::SceneRenderer renderer_;
    std::vector<uint64_t> key_, last_key_;
};

}  // namespace morsel::app
