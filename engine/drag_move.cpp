// The drag-to-move touch component: grab on press, follow while held, let go on release.
#include "engine/drag_move.hpp"

#include "engine/camera.hpp"
#include "engine/physics.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"

namespace morsel {

void DragToMove::on_frame_tick() {
    World& w = world();
    Input& in = w.input();
    Camera* cam = Camera::main(w);
    if (!cam) {
        dragging_ = false;
        return;
    }
    if (in.pressed_this_frame()) {
        dragging_ = false;
        // A press on a button is the button's, not a grab of what lies behind it.
        if (w.ui().pointer_over_ui()) return;
        Collider* hit = w.physics().raycast_screen(in.x(), in.y());
        if (!hit || !hit->object().is_descendant_of(&object())) return;
        depth_ = cam->world_to_screen_point(object().position()).z;
        offset_ = object().position() - cam->screen_to_world_point({in.x(), in.y(), depth_});
        dragging_ = true;
    }
    if (!dragging_) return;
    object().set_position(cam->screen_to_world_point({in.x(), in.y(), depth_}) + offset_);
    if (!in.held()) dragging_ = false;
}

void register_drag_types() {
    static bool done = false;
    if (done) return;
    done = true;
    registry().add<DragToMove>("DragToMove").state("dragging", &DragToMove::dragging_);
}

}  // namespace morsel
