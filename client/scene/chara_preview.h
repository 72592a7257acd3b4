#pragma once
// The character preview's camera and colours (its drawing is declared with the
// battle panels, its load with the scene): an eye that circles the model at a fixed
// distance, pitched and turned by the scene's preview angles.
#include "data/math/matrix.h"
#include "data/math/vector.h"

#include <cstdint>

class Model;
struct Color_set;

// The eye of a slot's preview camera: (0, 50, 120) turned about X by the pitch, then
// about Y by turn - 180 degrees (each step rounded); slot 11 from (0, 70, 200), slot 13
// from (0, 0, 550).
Vec3 preview_eye(int32_t slot, float pitch, float turn);
// The view from that eye toward (0, 50, 0) (slot 11: (0, 70, 0); slot 13: the origin).
Matrix4 preview_view_matrix(int32_t slot, float pitch, float turn);
// The colour set the preview wears: the model's set of that index, its first set for
// an index past its sets, none when it has none.
const Color_set* preview_colour_set(const Model& model, int32_t colour);
