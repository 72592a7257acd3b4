#pragma once
// Vertex attribute layouts of GL vertex arrays. The device knows no vertex record of
// its own: whoever owns a record describes it with these (the client describes the
// model vertex, and hands that layout to the device for its model draws).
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

// A whole vertex record: its attributes and its size in bytes.
struct Vertex_layout {
    std::vector<Vertex_attribute> attributes;
    int stride = 0;
};

// Points the bound vertex array's attributes at the bound array buffer (stride in
// bytes) and enables them.
void set_vertex_attributes(const std::vector<Vertex_attribute>& attributes, int stride);

} // namespace qv::gfx
