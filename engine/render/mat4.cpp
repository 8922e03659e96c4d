// 4x4 matrix maths for the software renderer (see mat4.hpp for the conventions).
// No World access; the trigonometry goes through detmath so every machine builds the same matrix.
// Before the includes, so inline maths from headers is compiled unfused here too.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
#include "engine/render/mat4.hpp"

#include <utility>

#include "engine/detmath.hpp"

namespace morsel::render {

// Row of this times column of o. As translation sits in the last column, a * b applies b to a
// point first, then a.
Mat4 Mat4::operator*(const Mat4& o) const {
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j] + m[i][3] * o.m[3][j];
    return r;
}

// Sets only the last column and relies on a new Mat4 being the identity, as the other builders
// here do.
Mat4 translation_matrix(Vec3 t) {
    Mat4 r;
    r.m[0][3] = t.x;
    r.m[1][3] = t.y;
    r.m[2][3] = t.z;
    return r;
}

Mat4 rotation_matrix(Quat q) {
    // The formulas below give a pure rotation only for a unit quaternion. A quarter turn about z
    // has z = w = 0.7071, so zz = wz = 0.5, and the first column becomes (0, 1, 0): x turns into
    // y.
    q = q.normalized();
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Mat4 r;
    r.m[0][0] = 1 - 2 * (yy + zz);
    r.m[0][1] = 2 * (xy - wz);
    r.m[0][2] = 2 * (xz + wy);
    r.m[1][0] = 2 * (xy + wz);
    r.m[1][1] = 1 - 2 * (xx + zz);
    r.m[1][2] = 2 * (yz - wx);
    r.m[2][0] = 2 * (xz - wy);
    r.m[2][1] = 2 * (yz + wx);
    r.m[2][2] = 1 - 2 * (xx + yy);
    return r;
}

Mat4 scale_matrix(Vec3 s) {
    Mat4 r;
    r.m[0][0] = s.x;
    r.m[1][1] = s.y;
    r.m[2][2] = s.z;
    return r;
}

// Equals translation * rotation * scale without the two products: scaling the columns stretches
// the object along its own axes before it is turned.
Mat4 model_matrix(Vec3 position, Quat rotation, Vec3 scale) {
    Mat4 r = rotation_matrix(rotation);
    for (int i = 0; i < 3; ++i) {
        r.m[i][0] *= scale.x;
        r.m[i][1] *= scale.y;
        r.m[i][2] *= scale.z;
    }
    r.m[0][3] = position.x;
    r.m[1][3] = position.y;
    r.m[2][3] = position.z;
    return r;
}

Mat4 view_matrix(Vec3 position, Quat rotation) {
    // Inverse of the camera's rigid pose: transpose the rotation, then undo the translation.
    Mat4 rot = rotation_matrix(rotation);
    Mat4 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = rot.m[j][i];
    // The camera position along the camera's own axes. With no rotation and the camera at (0, 0,
    // -5), the world origin lands at z = 5, in front of it.
    Vec3 t = r.transform_vector(position);
    r.m[0][3] = -t.x;
    r.m[1][3] = -t.y;
    r.m[2][3] = -t.z;
    return r;
}

Mat4 look_at(Vec3 eye, Vec3 target, Vec3 up) { return view_matrix(eye, Quat::look_rotation(target - eye, up)); }

Mat4 perspective(float fov_y_degrees, float aspect, float near, float far) {
    double half = fov_y_degrees * (kPi / 180.0) * 0.5;
    // The cotangent of half the field of view: 90 degrees gives 1, so a point at y = z lands on
    // the top edge.
    float f = static_cast<float>(det_cos(half) / det_sin(half));
    Mat4 r;
    r.m[0][0] = f / aspect;
    r.m[1][1] = f;
    // Together with the next line this maps near to 0 and far to 1 after the divide by w. For near
    // 1 and far 11, z = 11 gives 12.1 - 1.1 = 11, and 11 / 11 = 1.
    r.m[2][2] = far / (far - near);
    r.m[2][3] = -near * far / (far - near);
    // Puts view-space z into w, so the divide shrinks distant things. The identity's 1 in the
    // corner must go, or it would be added to w.
    r.m[3][2] = 1;
    r.m[3][3] = 0;
    return r;
}

// w stays 1, so size does not change with distance and depth is linear. A half height of 5 with
// aspect 2 shows x from -10 to 10.
Mat4 orthographic(float half_height, float aspect, float near, float far) {
    Mat4 r;
    r.m[0][0] = 1 / (half_height * aspect);
    r.m[1][1] = 1 / half_height;
    r.m[2][2] = 1 / (far - near);
    r.m[2][3] = -near / (far - near);
    return r;
}

std::optional<Mat4> inverse(const Mat4& a) {
    // Gauss-Jordan with partial pivoting, in double for headroom.
    double m[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            m[i][j] = a.m[i][j];
            m[i][j + 4] = i == j ? 1 : 0;
        }
    // Each pass turns column c of the left half into an identity column. The same row steps on the
    // right half leave the inverse there.
    for (int c = 0; c < 4; ++c) {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if ((m[r][c] < 0 ? -m[r][c] : m[r][c]) > (m[p][c] < 0 ? -m[p][c] : m[p][c])) p = r;
        // The largest candidate left in this column is zero, so the matrix is singular.
        if (m[p][c] == 0) return std::nullopt;
        if (p != c)
            for (int j = 0; j < 8; ++j) std::swap(m[p][j], m[c][j]);
        double inv = 1 / m[c][c];
        for (int j = 0; j < 8; ++j) m[c][j] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == c || m[r][c] == 0) continue;
            // Saved first, because the loop overwrites m[r][c] while later columns still need it.
            double k = m[r][c];
            for (int j = 0; j < 8; ++j) m[r][j] -= k * m[c][j];
        }
    }
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = static_cast<float>(m[i][j + 4]);
    return r;
}

std::optional<Vec3> project_to_screen(const Mat4& view_proj, Vec3 p, int width, int height) {
    Vec4 c = view_proj * Vec4{p.x, p.y, p.z, 1};
    // Drops points behind the camera or before the near plane, ahead of the divide. Points past
    // the far plane or off the sides still return a position.
    if (c.w <= 0 || c.z < 0) return std::nullopt;
    float iw = 1 / c.w;
    // y is flipped because row 0 is at the top. On 800 x 600, a divided position of (0.5, 0.5)
    // becomes pixel (600, 150).
    return Vec3{(c.x * iw * 0.5f + 0.5f) * static_cast<float>(width),
                (0.5f - c.y * iw * 0.5f) * static_cast<float>(height), c.z * iw};
}

std::optional<Ray> screen_ray(const Mat4& view_proj, float x, float y, int width, int height) {
    auto inv = inverse(view_proj);
    if (!inv) return std::nullopt;
    // Undoes the mapping in project_to_screen: x = 600 of 800 gives 0.5 again.
    float nx = x / static_cast<float>(width) * 2 - 1;
    float ny = 1 - y / static_cast<float>(height) * 2;
    auto unproject = [&](float depth) {
        Vec4 v = *inv * Vec4{nx, ny, depth, 1};
        return Vec3{v.x / v.w, v.y / v.w, v.z / v.w};
    };
    // Depth 0 and 1 are the near and far planes, so the ray starts on the near plane, not at the
    // eye.
    Vec3 a = unproject(0), b = unproject(1);
    return Ray{a, (b - a).normalized()};
}

}  // namespace morsel::render
