// Quaternion and Euler conversions. Euler order: Z first, then X, then Y.
#include "engine/math.hpp"

#include <numbers>

#include "engine/detmath.hpp"
namespace morsel {

namespace {
constexpr float kDeg = std::numbers::pi_v<float> / 180.f;
}

// fmod keeps the sign of d and leaves it inside -360..360, so one correction is enough: 190
// becomes -170. Both 180 and -180 stay as they are.
float wrap_degrees(float d) {
    d = std::fmod(d, 360.f);
    if (d > 180.f) d -= 360.f;
    if (d < -180.f) d += 360.f;
    return d;
}

Quat Quat::axis_angle(Vec3 axis, float degrees) {
    Vec3 a = axis.normalized();
    float h = degrees * kDeg * 0.5f;
    float s = render::det_sinf(h);
    return {a.x * s, a.y * s, a.z * s, render::det_cosf(h)};
}

Quat Quat::euler(Vec3 d) {
    // In a product the right-hand rotation acts first, so Z stands last.
    return axis_angle({0, 1, 0}, d.y) * axis_angle({1, 0, 0}, d.x) * axis_angle({0, 0, 1}, d.z);
}

Quat Quat::normalized() const {
    float l = std::sqrt(x * x + y * y + z * z + w * w);
    return l > 0 ? Quat{x / l, y / l, z / l, w / l} : Quat{};
}

Quat Quat::operator*(Quat o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
}

// Two cross products in place of q * v * inverse(q), which holds only for a unit quaternion. For
// 90 degrees about Y and v = (0, 0, 1), t is (1.414, 0, 0) and the sum is (1, 0, 0).
Vec3 Quat::rotate(Vec3 v) const {
    Vec3 u{x, y, z};
    Vec3 t = cross(u, v) * 2.f;
    return v + t * w + cross(u, t);
}

Vec3 Quat::to_euler() const {
    // Rotation matrix of q = Ry * Rx * Rz; read the angles back from it.
    Quat q = normalized();
    float m12 = 2 * (q.y * q.z - q.w * q.x);  // row 1, col 2
    // m12 is -sin(X); rounding can carry it just past 1, outside the domain of asin.
    float sx = clamp(-m12, -1.f, 1.f);
    float ex, ey, ez;
    // Beyond about 89.2 degrees of X, the four terms below shrink towards zero with cos(X), and
    // atan2 would read mostly rounding error.
    if (std::fabs(sx) < 0.9999f) {
        ex = render::det_asinf(sx);
        float m02 = 2 * (q.x * q.z + q.w * q.y);
        float m22 = 1 - 2 * (q.x * q.x + q.y * q.y);
        float m10 = 2 * (q.x * q.y + q.w * q.z);
        float m11 = 1 - 2 * (q.x * q.x + q.z * q.z);
        ey = render::det_atan2f(m02, m22);
        ez = render::det_atan2f(m10, m11);
    } else {
        // Gimbal lock: put the whole turn on Y.
        ex = sx > 0 ? std::numbers::pi_v<float> / 2 : -std::numbers::pi_v<float> / 2;
        float m20 = 2 * (q.x * q.z - q.w * q.y);
        float m00 = 1 - 2 * (q.y * q.y + q.z * q.z);
        // At X = 90 only Y - Z can be recovered (Y + Z at -90): Y 50 with Z 20 comes back as Y 30,
        // Z 0.
        ey = render::det_atan2f(-m20, m00);
        ez = 0;
    }
    auto pos = [](float r) {
        float d = r / kDeg;
        if (d < 0) d += 360.f;
        // Adding 360 to a tiny negative angle can round to exactly 360, which must read as 0.
        if (d >= 360.f) d -= 360.f;
        return d;
    };
    return {pos(ex), pos(ey), pos(ez)};
}

Quat Quat::look_rotation(Vec3 f, Vec3 up) {
    f = f.normalized();
    if (f.length() == 0) return {};
    Vec3 r = cross(up, f).normalized();
    // A forward along `up` gives no right vector, so X stands in.
    if (r.length() == 0) r = {1, 0, 0};
    Vec3 u = cross(f, r);
    // Matrix columns r, u, f to quaternion.
    float m00 = r.x, m01 = u.x, m02 = f.x, m10 = r.y, m11 = u.y, m12 = f.y, m20 = r.z, m21 = u.z, m22 = f.z;
    float tr = m00 + m11 + m22;
    Quat q;
    // Each branch divides by four times a component that is far from zero: a positive trace means
    // w is above 0.5, otherwise the largest diagonal entry picks x, y or z.
    if (tr > 0) {
        float s = std::sqrt(tr + 1.f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}

Quat slerp(Quat a, Quat b, float t) {
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation; flipping one takes the shorter arc.
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // Nearly equal rotations would divide by a sine close to zero, so they blend linearly and
    // renormalize.
    if (d > 0.9995f) {
        Quat r{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
        return r.normalized();
    }
    float th = render::det_acosf(d);
    float s = render::det_sinf(th);
    float wa = render::det_sinf((1 - t) * th) / s, wb = render::det_sinf(t * th) / s;
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

float angle_between(Quat a, Quat b) {
    // The dot product is the cosine of half the angle, hence the doubling; fabs treats q and -q as
    // equal, so the result lies in 0..180.
    float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return 2.f * render::det_acosf(clamp(d, 0.f, 1.f)) / kDeg;
}

}  // namespace morsel
