// The user interface as the renderer draws it: every active element in hierarchy order, images
// as plain rects, kit panels or icons by their sprite's style, labels in the UI font, buttons
// showing their state (pressed: squashed and darker; not interactable: faded grey). Draw step only.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/render/framebuffer.hpp"

namespace morsel {
class World;
}

namespace morsel::render {

class SceneRenderer;

// Elements drawn; the project's screen pixels are scaled to the framebuffer's size. `pictures`
// draws the raw images that show a picture of an object (none without it).
int draw_ui_elements(World& w, Framebuffer& fb, SceneRenderer* pictures = nullptr);
// What draw_ui_elements would draw into a width x height frame, appended to `key` as words (see
// frame_key.hpp); `pictures` as whether a renderer would draw the object pictures.
void key_ui_elements(World& w, int width, int height, bool pictures, std::vector<uint64_t>& key);

}  // namespace morsel::render
