#pragma once
// Single-precision vectors of the simulation. Every operation rounds to float after
// each step (the build keeps float arithmetic in float and never fuses a multiply
// with an add), so client, server and tools get the same bits.
#include <cmath>
#include <tuple>

struct Vec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    auto fields() const { return std::tie(x, y, z); }
    bool operator==(const Vec3&) const = default;
};

struct Vec4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    auto fields() const { return std::tie(x, y, z, w); }
    bool operator==(const Vec4&) const = default;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3& operator+=(Vec3& a, Vec3 b) { return a = a + b; }

// Dot product summed x, then y, then z.
inline float vec3_dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 vec3_cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Length with the IEEE single-precision square root (correctly rounded on every build).
inline float vec3_length(Vec3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
// Unit vector of a; the zero vector stays zero.
inline Vec3 vec3_normalize(Vec3 a) {
    const float length = vec3_length(a);
    if (length == 0.0f) return {};
    return {a.x / length, a.y / length, a.z / length};
}
