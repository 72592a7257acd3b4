#pragma once
// Sine, cosine, arc tangent and arc cosine in plain double arithmetic.
//
// Client, server and tools must compute bit-identical rotations and angles, so the
// simulation never calls the C library's versions (their last bit differs between
// library releases). These use only IEEE-754 double additions, multiplications,
// divisions and square roots, which every conforming build rounds the same way
// (the build forbids FMA contraction and fast-math; x86-64 uses SSE2).
//
// Accuracy: below one unit in the last place for every finite argument (checked
// against the C library in tests/data/portable_libm_test.cpp).

// sin(x) and cos(x), x in radians. NaN and infinities give NaN.
double portable_sin(double x);
double portable_cos(double x);
// atan(x) in (-pi/2, pi/2). NaN gives NaN.
double portable_atan(double x);
// acos(x) in [0, pi] for x in [-1, 1]; NaN outside that range.
double portable_acos(double x);

// Single-precision sine, cosine and arc cosine, as the rotation matrices and the
// quaternion interpolation need them: the double result rounded once to float.
float portable_sinf(float x);
float portable_cosf(float x);
float portable_acosf(float x);
