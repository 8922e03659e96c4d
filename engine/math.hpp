// Small value types for positions, rotations and colours.
// Angles are degrees; Euler angles apply about Z, then X, then Y (so q = Y * X * Z).
#pragma once
#include <cmath>
#include <cstring>

namespace morsel {

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr Vec3& operator+=(Vec3 o) { return *this = *this + o; }
    constexpr Vec3& operator-=(Vec3 o) { return *this = *this - o; }
    constexpr bool operator==(const Vec3&) const = default;
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    Vec3 normalized() const {
        float l = length();
        return l > 0 ? *this / l : Vec3{};
    }
};
constexpr Vec3 operator*(float s, Vec3 v) { return v * s; }
constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
constexpr Vec3 scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
constexpr Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
inline float distance(Vec3 a, Vec3 b) { return (a - b).length(); }

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr bool operator==(const Quat&) const = default;
    static Quat axis_angle(Vec3 axis, float degrees);
    // Degrees, applied about Z, then X, then Y.
    static Quat euler(Vec3 degrees);
    static Quat look_rotation(Vec3 forward, Vec3 up = {0, 1, 0});
    // Degrees in 0..360 on each axis, as an editor would show them.
    Vec3 to_euler() const;
    Quat inverse() const { return {-x, -y, -z, w}; }
    Quat normalized() const;
    Quat operator*(Quat o) const;
    Vec3 rotate(Vec3 v) const;
};
Quat slerp(Quat a, Quat b, float t);
float angle_between(Quat a, Quat b);  // degrees

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr bool operator==(const Color&) const = default;
};
constexpr Color lerp(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Equal to the bit, as a cache of float results must compare its inputs: -0 is not 0, and a NaN
// equals the same NaN.
template <class T>
bool same_bits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Wraps an angle in degrees into -180..180.
float wrap_degrees(float d);
inline float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace morsel
