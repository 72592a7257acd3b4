#pragma once
// The model vertex record as the device reads it in model draws.
#include "platform/gfx/vertex_layout.h"

namespace qv::gfx {

// The model vertex (Skin_vertex, 76 bytes) at the locations the vertex-shader
// translator gives its declared inputs: position 0, normal 1, colour 2, texture
// coordinate 3, blend weights 4 and 5, blend indices 6 and 7. The colour is
// swizzled by its attribute format, so the shaders read it as Direct3D's do.
const Vertex_layout& skin_vertex_layout();

} // namespace qv::gfx
