#pragma once
// The input registers a vertex shader sees for one model vertex, as the device's
// vertex layout delivers them (attribute_location): position and normal (x, y, z, 1),
// the D3DCOLOR word as (r, g, b, a) in 0..1, texture coordinate (u, v, 0, 1), blend
// weights as they are and blend indices as the byte values 0..255. Declared inputs
// the layout lacks read (0, 0, 0, 1). For running the interpreter on model data.
#include "data/shader/vs_assembler.h"

struct Skin_vertex;

namespace qv::vs {

void skin_vertex_inputs(const Vs_program& program, const Skin_vertex& vertex, float (&inputs)[INPUT_COUNT][4]);

} // namespace qv::vs
