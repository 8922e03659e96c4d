// Camera projection and the screen <-> world mappings. Pure maths on the camera's current pose;
// no state is kept between calls, so it is correct in any frame phase.
#include "engine/camera.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/detmath.hpp"
#include "engine/world.hpp"

namespace morsel {

namespace {
// Degrees to radians: a field_of_view of 60 times kDeg and 0.5 gives a half angle of about 0.524.
constexpr float kDeg = std::numbers::pi_v<float> / 180.f;

// Sibling indices from the root down: comparing two of these gives hierarchy order.
void hierarchy_path(const Object* o, std::vector<size_t>& out) {
    out.clear();
    // Collected from the object up and then reversed, because vectors compare from the front: a
    // parent {0} sorts before its child {0, 2}, which sorts before {1}.
    for (; o; o = o->parent()) out.push_back(o->sibling_index());
    std::reverse(out.begin(), out.end());
}

// Avoids a division by zero for points exactly in the camera's plane.
float safe_depth(float z) { return std::fabs(z) < 1e-7f ? (z < 0 ? -1e-7f : 1e-7f) : z; }
}  // namespace

// Sums into a separate matrix, since both operands are read until the last element is done. With
// column vectors, (A * B) * v applies B first.
Mat4 Mat4::operator*(const Mat4& o) const {
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += m[i][k] * o.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

Vec4 Mat4::operator*(Vec4 v) const {
    auto row = [&](int i) { return m[i][0] * v.x + m[i][1] * v.y + m[i][2] * v.z + m[i][3] * v.w; };
    return {row(0), row(1), row(2), row(3)};
}

Vec3 Mat4::transform_point(Vec3 p) const {
    Vec4 c = *this * Vec4{p.x, p.y, p.z, 1};
    float w = c.w != 0 ? c.w : 1e-7f;
    return {c.x / w, c.y / w, c.z / w};
}

Camera::Camera() = default;
// join_place_ is left out of the list, so a copy starts at 0 instead of taking over the original's
// place.
Camera::Camera(const Camera& o)
    : Component(o),
      field_of_view(o.field_of_view),
      near_clip(o.near_clip),
      far_clip(o.far_clip),
      orthographic(o.orthographic),
      orthographic_size(o.orthographic_size) {}
Camera::~Camera() {
    // Undoes attached_to_world. main() walks this list of pointers, so a destroyed camera must not
    // stay in it.
    if (attached()) world().cameras_.remove(this);
}
void Camera::attached_to_world() { world().cameras_.add(this); }

// Keeps the best candidate so far and works out paths only once a second one turns up, so the
// usual single camera costs no walk up the hierarchy.
Camera* Camera::main(World& w) {
    Camera* best = nullptr;
    std::vector<size_t> best_path, path;
    for (Camera* c : w.cameras_.items()) {
        if (!c->active_and_enabled()) continue;
        if (c->object().tag() != "MainCamera") continue;
        if (!best) {
            best = c;
            continue;
        }
        // Rare: several main cameras. Hierarchy order decides, as a tag search would.
        if (best_path.empty()) hierarchy_path(&best->object(), best_path);
        hierarchy_path(&c->object(), path);
        // Swapping hands the losing path's storage back to `path` for the next candidate.
        if (path < best_path) best = c, best_path.swap(path);
    }
    return best;
}

float Camera::aspect() const {
    const auto& s = world().settings();
    // A zero height gives a square aspect instead of a division by zero.
    return s.screen_height > 0 ? static_cast<float>(s.screen_width) / static_cast<float>(s.screen_height) : 1.f;
}

Mat4 Camera::view() const {
    // Rows are the camera's axes: world -> camera space is the inverse of its rotation.
    const Object& o = object();
    Vec3 r = o.right(), u = o.up(), f = o.forward(), p = o.position();
    Mat4 v;
    const Vec3 axes[3] = {r, u, f};
    for (int i = 0; i < 3; ++i) {
        v.m[i][0] = axes[i].x;
        v.m[i][1] = axes[i].y;
        v.m[i][2] = axes[i].z;
        // Moves the camera's position to the origin along each axis. With the camera at (0, 0,
        // -10) facing +z, the last row's offset is 10, so the world origin gets depth 10.
        v.m[i][3] = -dot(axes[i], p);
    }
    return v;
}

Mat4 Camera::projection() const {
    Mat4 p;
    float n = near_clip, f = far_clip, a = aspect();
    // Equal clip planes would divide by zero below, so a tiny range stands in.
    float range = f - n != 0 ? f - n : 1e-6f;
    if (orthographic) {
        float s = orthographic_size != 0 ? orthographic_size : 1e-6f;
        p.m[0][0] = 1.f / (s * a);
        p.m[1][1] = 1.f / s;
        p.m[2][2] = 1.f / range;
        p.m[2][3] = -n / range;
    } else {
        // The inverse tangent of the half angle: 60 degrees gives about 1.732, so a point at depth
        // 1 and height 0.577 lands on the top edge.
        float t = 1.f / render::det_tanf(field_of_view * kDeg * 0.5f);
        p.m[0][0] = t / a;
        p.m[1][1] = t;
        p.m[2][2] = f / range;
        p.m[2][3] = -n * f / range;
        // These two entries make clip w equal the depth. The matrix starts as identity, so the 1
        // in the corner has to be cleared. Depth n then divides out to 0 and depth f to 1.
        p.m[3][2] = 1;
        p.m[3][3] = 0;
    }
    return p;
}

Ray Camera::screen_point_to_ray(float x, float y) const {
    const auto& s = world().settings();
    float nx = 2.f * x / static_cast<float>(s.screen_width) - 1.f;
    // Pixel y grows downwards and device y upwards, hence the flip: at height 720, y = 0 gives 1,
    // 360 gives 0 and 720 gives -1.
    float ny = 1.f - 2.f * y / static_cast<float>(s.screen_height);
    const Object& o = object();
    Vec3 r = o.right(), u = o.up(), f = o.forward(), p = o.position();
    if (orthographic) {
        float h = orthographic_size, w = h * aspect();
        // Orthographic rays are parallel: the screen point shifts the origin, not the direction.
        return {p + r * (nx * w) + u * (ny * h) + f * near_clip, f};
    }
    float t = render::det_tanf(field_of_view * kDeg * 0.5f);
    // Direction in camera space with unit depth, so scaling by near_clip lands on the near plane.
    Vec3 d = r * (nx * t * aspect()) + u * (ny * t) + f;
    return {p + d * near_clip, d.normalized()};
}

Vec3 Camera::world_to_screen_point(Vec3 point) const {
    const auto& s = world().settings();
    const Object& o = object();
    Vec3 d = point - o.position();
    Vec3 c{dot(d, o.right()), dot(d, o.up()), dot(d, o.forward())};
    float nx, ny;
    if (orthographic) {
        float h = orthographic_size, w = h * aspect();
        nx = c.x / w;
        ny = c.y / h;
    } else {
        // Only the divisor is adjusted; the returned z is the raw depth. A negative z therefore
        // marks a point behind the camera, whose x and y come out mirrored.
        float t = render::det_tanf(field_of_view * kDeg * 0.5f), z = safe_depth(c.z);
        nx = c.x / (z * t * aspect());
        ny = c.y / (z * t);
    }
    return {(nx + 1.f) * 0.5f * static_cast<float>(s.screen_width),
            (1.f - ny) * 0.5f * static_cast<float>(s.screen_height), c.z};
}

Vec3 Camera::screen_to_world_point(Vec3 screen) const {
    const auto& s = world().settings();
    float nx = 2.f * screen.x / static_cast<float>(s.screen_width) - 1.f;
    float ny = 1.f - 2.f * screen.y / static_cast<float>(s.screen_height);
    const Object& o = object();
    float h, w;
    if (orthographic) {
        h = orthographic_size;
        w = h * aspect();
    } else {
        float t = render::det_tanf(field_of_view * kDeg * 0.5f);
        // Half the view's height at that depth: with 60 degrees and z = 10, about 5.77 units.
        h = t * screen.z;
        w = h * aspect();
    }
    return o.position() + o.right() * (nx * w) + o.up() * (ny * h) + o.forward() * screen.z;
}

}  // namespace morsel
