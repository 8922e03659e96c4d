// 4x4 matrices for the software renderer: model, view and projection, and point projection.
// Left-handed, y up, x right, camera looking along +z of its rotation; clip depth runs 0..1.
// Pure maths with no World access, usable in any frame phase (the draw step uses it most).
#pragma once
#include <optional>

#include "engine/math.hpp"
#include "engine/render/exact_fp.hpp"

namespace morsel::render {

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
};

// Column vectors: a point p transforms as M * p, so `proj * view * model` applies model first.
// Storage is m[row][col]; the translation sits in the last column.
struct Mat4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static Mat4 identity() { return {}; }
    Mat4 operator*(const Mat4& o) const;
    bool operator==(const Mat4&) const = default;

    // Inline: the rasterizer runs these once per vertex.
    Vec4 operator*(Vec4 v) const {
        MORSEL_EXACT_FP
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z + m[0][3] * v.w,
                m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z + m[1][3] * v.w,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z + m[2][3] * v.w,
                m[3][0] * v.x + m[3][1] * v.y + m[3][2] * v.z + m[3][3] * v.w};
    }
    // w = 1, no divide (for affine matrices).
    Vec3 transform_point(Vec3 p) const {
        MORSEL_EXACT_FP
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
                m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
                m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
    }
    // w = 0.
    Vec3 transform_vector(Vec3 v) const {
        MORSEL_EXACT_FP
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
    }
};

Mat4 translation_matrix(Vec3 t);
Mat4 rotation_matrix(Quat q);  // q need not be unit; it is normalised
Mat4 scale_matrix(Vec3 s);

// Object to world: scale first, then rotation, then translation.
Mat4 model_matrix(Vec3 position, Quat rotation, Vec3 scale = {1, 1, 1});

// World to view for a camera at `position` whose rotation turns +z into its forward and +y into
// its up. In view space the camera sits at the origin looking along +z, x right, y up.
Mat4 view_matrix(Vec3 position, Quat rotation);
Mat4 look_at(Vec3 eye, Vec3 target, Vec3 up = {0, 1, 0});

// View to clip. `fov_y_degrees` is the full vertical field of view, `aspect` width / height,
// `near` and `far` are positive distances along +z. After the divide by w, x and y run -1..1
// (y up) and depth runs 0 at the near plane to 1 at the far plane.
Mat4 perspective(float fov_y_degrees, float aspect, float near, float far);
// Same clip conventions; `half_height` is half the visible height in world units.
Mat4 orthographic(float half_height, float aspect, float near, float far);

// General inverse; nullopt when the matrix is singular.
std::optional<Mat4> inverse(const Mat4& m);

// Where a world point lands in a `width` x `height` viewport: pixel x (right), pixel y (down,
// top row 0) and depth 0..1. nullopt for points behind the near plane.
std::optional<Vec3> project_to_screen(const Mat4& view_proj, Vec3 world, int width, int height);

// A world-space ray through pixel (x, y) (pixel units, top-left origin): origin on the near plane
// and unit direction. nullopt if `view_proj` is singular.
struct Ray {
    Vec3 origin, direction;
};
std::optional<Ray> screen_ray(const Mat4& view_proj, float x, float y, int width, int height);

}  // namespace morsel::render
