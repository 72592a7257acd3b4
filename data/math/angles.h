#pragma once
// Angles and rotated vectors of every moving thing of a match.
//
// Angles are single-precision degrees. Yaw turns about Y (0 along +z, 90 along +x),
// pitch about X (positive points down). Every rotated component and every derived
// angle is cut to a grid of 0.0001 by round_to_1e4, and the constants below are
// not the nearest floats to pi/180 and 180/pi: both are part of the behaviour that
// client and server must share bit for bit.
#include "data/math/vector.h"

constexpr float DEG_TO_RAD = 0.01745328f;
constexpr float RAD_TO_DEG = 57.295826f;

// sign(v) * truncate(|v| * 10000 + 0.5) * 0.0001, all in single precision.
// Defined for every input: a magnitude whose scaled value reaches 2^31 (above
// 214,748.36) saturates to +-214748.36 keeping its sign, and NaN gives 0.
float round_to_1e4(float v);

// Rotate v about one axis by an angle in degrees; each component rounded.
Vec3 rotate_x_deg(float angle, Vec3 v);
Vec3 rotate_y_deg(float angle, Vec3 v);
Vec3 rotate_z_deg(float angle, Vec3 v);
// About X by angle_x, then about Y by angle_y (each step rounded).
Vec3 rotate_xy_deg(float angle_x, float angle_y, Vec3 v);
// About X by angle_x, then about Z by angle_z (each step rounded).
Vec3 rotate_xz_deg(float angle_x, float angle_z, Vec3 v);
// v reflected on the unit normal n (v - 2 (v . n) n); not rounded.
Vec3 reflect_vector(Vec3 v, Vec3 n);
// Yaw and pitch of a direction (any length), rounded; yaw lies in (-180, 180].
// A vertical or zero direction gives yaw 0 and pitch 90 (down) or -90.
void direction_to_angles(Vec3 d, float& yaw, float& pitch);
// Replace (yaw, pitch) by the angles of the opposite direction.
void reverse_angles(float& yaw, float& pitch);
// Angle in degrees of (v.x, v.y) in the x-y plane, in [-180, 180]; v.z is ignored.
// (0, b) gives 0, not 90.
float planar_angle_deg(Vec3 v);
// An angle brought into [-180, 180] as adding or taking 360 until it is would (the
// same bits for every angle below 6.7e7 in size), with one remainder instead of a loop,
// so an angle of any size takes one step. Angles already in range come back as they
// are; NaN stays NaN, and an infinite angle gives NaN.
float wrap_degrees(float angle);
