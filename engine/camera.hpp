// The camera component: where the view is, how it projects, and the screen <-> world mappings.
// It draws nothing itself; a renderer reads view() and projection(). Queried at any time; the
// screen is the project's screen size in pixels with the origin at the top-left.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/object.hpp"

namespace morsel {

struct Ray {
    Vec3 origin;
    Vec3 direction;  // unit length
    Vec3 at(float distance) const { return origin + direction * distance; }
};

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
};

// Row-major 4x4 matrix acting on column vectors: p' = M * p.
struct Mat4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    Mat4 operator*(const Mat4& o) const;
    Vec4 operator*(Vec4 v) const;
    // The point (w = 1) after the homogeneous divide.
    Vec3 transform_point(Vec3 p) const;
};

// Camera space: x right, y up, z forward (the object's forward), so depth is positive ahead.
// Normalised device coordinates: x and y in -1..1 with y up, z in 0..1 from the near to the far
// clip plane; clip-space w is the depth.
class Camera : public Component {
public:
    float field_of_view = 60;  // vertical, degrees
    float near_clip = 0.3f;    // world units
    float far_clip = 1000;
    bool orthographic = false;
    float orthographic_size = 5;  // half the view's height in world units

    Camera();
    Camera(const Camera& o);
    ~Camera() override;

    // The first object in hierarchy order that is active, tagged "MainCamera" and carries an
    // enabled Camera; nullptr when there is none.
    static Camera* main(World& w);

    float aspect() const;  // screen width over height
    Mat4 view() const;
    Mat4 projection() const;

    // A ray from the near plane through a screen point (top-left pixels).
    Ray screen_point_to_ray(float x, float y) const;
    // Top-left pixels in x and y, depth along the camera's forward (world units) in z.
    Vec3 world_to_screen_point(Vec3 world) const;
    // The inverse: x and y in top-left pixels, z the depth in front of the camera.
    Vec3 screen_to_world_point(Vec3 screen) const;

protected:
    void attached_to_world() override;

private:
    template <class>
    friend class JoinList;
    uint32_t join_place_ = 0;
};

}  // namespace morsel
