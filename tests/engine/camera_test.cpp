// Camera projection and the screen <-> world mappings, in both projections and several poses.
#include "engine/camera.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/world.hpp"
#include "near.hpp"

using namespace morsel;
using morsel::test_support::expect_near;

namespace {

// One camera placement for the table-driven tests. `euler` is in degrees, and `name` labels the
// failing pose through SCOPED_TRACE.
struct Pose {
    const char* name;
    Vec3 position;
    Vec3 euler;
    bool orthographic;
};

// The first entry must stay unrotated and in perspective: the field-of-view test takes it by index
// and measures its angles from world +z. The two orthographic entries repeat the placements of
// "tilted down" and "turned every way", so only the projection differs.
const Pose kPoses[] = {
    {"at the origin", {}, {}, false},
    {"tilted down", {0, 3, -8}, {30, 0, 0}, false},
    {"turned right", {1, 2, 3}, {0, 90, 0}, false},
    {"turned every way", {-2, 5, 1}, {10, 200, 30}, false},
    {"orthographic", {0, 3, -8}, {30, 0, 0}, true},
    {"orthographic, turned every way", {-2, 5, 1}, {10, 200, 30}, true},
};

// Sets only the pose and the projection kind; field of view and clip distances keep the
// component's defaults unless a test changes them afterwards. The camera lives in `w`, so the
// pointer must not outlast that world.
Camera* place(World& w, const Pose& p) {
    Object* o = w.create_object("camera");
    o->set_position(p.position);
    o->set_euler_angles(p.euler);
    auto* c = o->add_component<Camera>();
    c->orthographic = p.orthographic;
    return c;
}

}  // namespace

TEST(CameraRays, TheRayThroughTheScreenCentreGoesAlongTheCameraForwardFromTheNearPlane) {
    for (const Pose& p : kPoses) {
        SCOPED_TRACE(p.name);
        World w;
        Camera* c = place(w, p);
        const auto& s = w.settings();
        Ray r = c->screen_point_to_ray(s.screen_width / 2.f, s.screen_height / 2.f);
        Vec3 f = c->object().forward();
        expect_near(r.direction, f);
        // The ray starts `near_clip` in front of the camera, not at its position, in both
        // projections.
        expect_near(r.origin, p.position + f * c->near_clip);
    }
}

TEST(CameraRays, ScreenEdgesAreHalfTheFieldOfViewAwayFromForwardAndTopLeftIsUpAndLeft) {
    World w;  // 1080 x 1920, portrait
    Camera* c = place(w, kPoses[0]);
    c->field_of_view = 50;
    // Holds only for unit-length directions, since the dot product is passed to acos as a cosine.
    auto angle = [&](Vec3 d) { return std::acos(dot(d, {0, 0, 1})) * 180 / std::numbers::pi_v<float>; };
    EXPECT_NEAR(angle(c->screen_point_to_ray(540, 0).direction), 25, 1e-3f);
    // The field of view is vertical, so the horizontal half angle follows from the aspect ratio:
    // tan 25° is about 0.466, times 1080/1920 gives 0.262, an angle of about 14.7°.
    float half_h = std::atan(std::tan(25 * std::numbers::pi_v<float> / 180) * 1080.f / 1920.f);
    EXPECT_NEAR(angle(c->screen_point_to_ray(0, 960).direction), half_h * 180 / std::numbers::pi_v<float>, 1e-3f);
    Vec3 tl = c->screen_point_to_ray(0, 0).direction;
    EXPECT_LT(tl.x, 0);
    EXPECT_GT(tl.y, 0);
}

TEST(CameraMapping, APointOnTheRayThroughAPixelProjectsBackToThatPixelAtItsDepth) {
    const float pixels[][2] = {{0, 0}, {1080, 1920}, {200, 1500}, {900, 100}, {540, 960}};
    for (const Pose& p : kPoses) {
        SCOPED_TRACE(p.name);
        World w;
        Camera* c = place(w, p);
        for (auto& px : pixels) {
            Ray r = c->screen_point_to_ray(px[0], px[1]);
            Vec3 at = r.at(7.5f);
            // Depth is measured along the camera's forward, not along the ray, so in perspective
            // an off-centre pixel gets less than the near distance plus 7.5.
            float depth = dot(at - p.position, c->object().forward());
            Vec3 s = c->world_to_screen_point(at);
            expect_near(s, {px[0], px[1], depth}, 2e-2f);
            expect_near(c->screen_to_world_point(s), at, 1e-3f);
        }
    }
}

TEST(CameraMapping, ViewTimesProjectionAgreesWithTheScreenMappingAndSpansNearToFar) {
    for (const Pose& p : kPoses) {
        SCOPED_TRACE(p.name);
        World w;
        Camera* c = place(w, p);
        Mat4 vp = c->projection() * c->view();
        Vec3 point = c->screen_to_world_point({300, 700, 12});
        Vec3 ndc = vp.transform_point(point);
        Vec3 s = c->world_to_screen_point(point);
        EXPECT_NEAR((ndc.x + 1) / 2 * 1080, s.x, 2e-2f);
        // Normalized y points up while screen y grows downwards, hence the flip: row 700 of 1920
        // corresponds to y of about 0.27. Normalized depth runs from 0 at the near plane to 1 at
        // the far plane.
        EXPECT_NEAR((1 - ndc.y) / 2 * 1920, s.y, 2e-2f);
        Vec3 f = c->object().forward();
        EXPECT_NEAR(vp.transform_point(p.position + f * c->near_clip).z, 0, 1e-4f);
        EXPECT_NEAR(vp.transform_point(p.position + f * c->far_clip).z, 1, 1e-4f);
        // The view alone puts the camera at the origin looking down +z.
        expect_near(c->view().transform_point(p.position + f * 4), {0, 0, 4});
    }
}

TEST(MainCamera, IsTheFirstActiveTaggedObjectInHierarchyOrderWithAnEnabledCamera) {
    World w;
    EXPECT_EQ(Camera::main(w), nullptr);
    Object* first_root = w.create_object("first root");
    Object* second_root = w.create_object("second root");
    auto make = [&](const char* name, Object* parent, bool tagged) {
        Object* o = w.create_object(name, parent);
        if (tagged) o->set_tag("MainCamera");
        return o->add_component<Camera>();
    };
    Camera* untagged = make("untagged", first_root, false);
    // Creation order and hierarchy order disagree here on purpose, so picking the oldest tagged
    // camera would fail the test.
    Camera* later = make("later in the hierarchy", second_root, true);  // made before `earlier`
    Camera* earlier = make("earlier in the hierarchy", first_root, true);
    Object* tag_only = w.create_object("tag without a camera", first_root);
    tag_only->set_tag("MainCamera");
    (void)untagged;
    EXPECT_EQ(Camera::main(w), earlier);
    World other;  // cameras of another world never count
    EXPECT_EQ(Camera::main(other), nullptr);
    earlier->set_enabled(false);
    // The search must also pass over `tag_only`, which comes earlier in the hierarchy and has the
    // tag but no camera.
    EXPECT_EQ(Camera::main(w), later);
    earlier->set_enabled(true);
    // `earlier` is enabled again first, so only its inactive parent can rule it out.
    first_root->set_active(false);
    EXPECT_EQ(Camera::main(w), later);
    second_root->set_active(false);
    EXPECT_EQ(Camera::main(w), nullptr);
}
