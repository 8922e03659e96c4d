// The drag-to-move touch component: what a press grabs, how the object follows, when it lets go.
#include "engine/drag_move.hpp"

#include <gtest/gtest.h>

#include "engine/camera.hpp"
#include "engine/engine_types.hpp"
#include "engine/physics.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"
#include "near.hpp"

using namespace morsel;
using morsel::test_support::expect_near;

namespace {

// A camera looking down at a handle (the dragged parent) whose child carries the volume, as a
// pencil held by its holder.
struct DragScene {
    World world;
    Camera* cam = nullptr;
    Object* holder = nullptr;
    Object* pencil = nullptr;
    DragToMove* drag = nullptr;

    // From (0, 6, -6) a 45 degree downward tilt looks at the origin, which puts the holder near
    // the middle of the view.
    DragScene() {
        register_engine_types();
        Object* c = world.create_object("camera");
        c->set_tag("MainCamera");
        c->set_position({0, 6, -6});
        c->set_euler_angles({45, 0, 0});
        cam = c->add_component<Camera>();
        holder = world.create_object("holder");
        holder->set_position({0.5f, 1, 0});
        drag = holder->add_component<DragToMove>();
        pencil = world.create_object("pencil", holder);
        // Keeps the grabbed point apart from the holder's own origin, so a drag that snapped the
        // holder to the finger would be noticed.
        pencil->set_local_position({0.2f, 0, 0});
        pencil->add_component<BoxCollider>();
        world.step_frames(1);
    }
    // x and y are the screen position; z is the distance in front of the camera.
    Vec3 screen_of(const Object& o) const { return cam->world_to_screen_point(o.position()); }
    // Uses only x and y. The frame step is what lets the component see the press.
    void press_at(Vec3 p) {
        world.input().press(p.x, p.y);
        world.step_frames(1);
    }
    void move_to(float x, float y) {
        world.input().move(x, y);
        world.step_frames(1);
    }
};

}  // namespace

TEST(DragToMove, APressOnAChildVolumeDragsTheHolderSoThePointGrabbedStaysUnderTheFingerAtItsDepth) {
    DragScene s;
    Vec3 grab = s.screen_of(*s.pencil);
    float depth = grab.z;
    s.press_at(grab);
    EXPECT_TRUE(s.drag->dragging());
    s.move_to(grab.x + 120, grab.y - 200);
    Vec3 now = s.screen_of(*s.pencil);
    EXPECT_NEAR(now.x, grab.x + 120, 0.5);
    EXPECT_NEAR(now.y, grab.y - 200, 0.5);
    // The pencil's depth can stand for the holder's because their offset runs along x, and the
    // camera is tilted but not turned sideways.
    EXPECT_NEAR(s.screen_of(*s.holder).z, depth, 1e-3) << "the object keeps its distance from the camera";

    s.world.input().release(grab.x + 120, grab.y - 200);
    s.world.step_frames(1);
    EXPECT_FALSE(s.drag->dragging());
    Vec3 left = s.holder->position();
    // The finger moves on without a press, and the holder must stay where it was let go.
    s.move_to(0, 0);
    expect_near(s.holder->position(), left);
}

// Four presses share one scene. Each of the first three is released before the next, so that every
// attempt is a new press, and start stays the reference throughout.
TEST(DragToMove, ADisabledComponentAPressBesideTheObjectOrOneOnAButtonOverItMovesNothing) {
    DragScene s;
    Vec3 start = s.holder->position();
    Vec3 grab = s.screen_of(*s.pencil);

    s.drag->set_enabled(false);
    s.press_at(grab);
    s.move_to(grab.x + 150, grab.y);
    expect_near(s.holder->position(), start);
    s.world.input().release(grab.x + 150, grab.y);
    s.world.step_frames(1);

    s.drag->set_enabled(true);
    s.press_at({grab.x + 400, grab.y, 0});  // nothing there
    // Slides onto the object with the press already held: only where a press begins decides
    // whether it grabs.
    s.move_to(grab.x, grab.y);
    expect_near(s.holder->position(), start);
    s.world.input().release(grab.x, grab.y);
    s.world.step_frames(1);

    // A button over it takes the press.
    Object* button = s.world.create_object("button");
    auto* img = button->add_component<Image>();
    // A 100 by 100 square centred on the press point.
    img->rect_x = grab.x - 50, img->rect_y = grab.y - 50, img->rect_w = 100, img->rect_h = 100;
    s.press_at(grab);
    s.move_to(grab.x + 150, grab.y);
    expect_near(s.holder->position(), start);
    s.world.input().release(grab.x + 150, grab.y);
    s.world.destroy(button);
    // One frame both handles the release and removes the button, so the next press meets neither.
    s.world.step_frames(1);

    // Also shows that the earlier presses failed for their own reasons, and not because the object
    // could not be dragged at all.
    s.press_at(grab);  // nothing over it: a press on it grabs
    s.move_to(grab.x + 150, grab.y);
    EXPECT_GT(s.holder->position().x, start.x + 0.1f);
}

TEST(DragToMove, DisablingItMidDragLetsGoAtOnce) {
    DragScene s;
    Vec3 grab = s.screen_of(*s.pencil);
    s.press_at(grab);
    // Moves first, so the drag is really under way when it is switched off.
    s.move_to(grab.x + 60, grab.y);
    s.drag->set_enabled(false);
    // Taken with no frame in between, so even one more step of following would show.
    Vec3 held = s.holder->position();
    s.move_to(grab.x + 300, grab.y);
    expect_near(s.holder->position(), held);
    s.drag->set_enabled(true);
    s.move_to(grab.x + 400, grab.y);  // still the same press: no new grab
    expect_near(s.holder->position(), held);
}
