#pragma once
// Vertex attribute layouts of GL vertex arrays, and the layout of the model vertex.
#include <cstdint>
#include <vector>

namespace qv::gfx {

enum class Attribute_format : uint8_t {
    float1,
    float2,
    float3,
    float4,
    color_bgra8,  // a D3DCOLOR word: its bytes B, G, R, A reach the shader as (r, g, b, a) in 0..1
    ubyte4,       // four bytes as the float values 0..255
};

struct Vertex_attribute {
    unsigned location;
    Attribute_format format;
    uint32_t offset;
};

// The model vertex (Skin_vertex, 76 bytes) at the locations the vertex-shader
// translator gives its declared inputs: position 0, normal 1, colour 2, texture
// coordinate 3, blend weights 4 and 5, blend indices 6 and 7. The colour is
// swizzled here, by the attribute format, so the shaders read it as Direct3D's do.
const std::vector<Vertex_attribute>& skin_vertex_attributes();

// Points the bound vertex array's attributes at the bound array buffer (stride in
// bytes) and enables them.
void set_vertex_attributes(const std::vector<Vertex_attribute>& attributes, int stride);

} // namespace qv::gfx
