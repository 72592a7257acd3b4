#include "platform/gfx/vertex_layout.h"

#include "data/model/model.h"
#include "data/shader/vs_assembler.h"

#include <epoxy/gl.h>

#include <cstddef>

namespace qv::gfx {

const std::vector<Vertex_attribute>& skin_vertex_attributes() {
    using vs::Usage;
    auto at = [](Usage usage, int index, Attribute_format format, size_t offset) {
        return Vertex_attribute{static_cast<unsigned>(vs::attribute_location(usage, index)), format,
                                static_cast<uint32_t>(offset)};
    };
    static const std::vector<Vertex_attribute> layout = {
        at(Usage::position, 0, Attribute_format::float3, offsetof(Skin_vertex, position)),
        at(Usage::normal, 0, Attribute_format::float3, offsetof(Skin_vertex, normal)),
        at(Usage::color, 0, Attribute_format::color_bgra8, offsetof(Skin_vertex, diffuse)),
        at(Usage::texcoord, 0, Attribute_format::float2, offsetof(Skin_vertex, uv)),
        at(Usage::blendweight, 0, Attribute_format::float4, offsetof(Skin_vertex, weights)),
        at(Usage::blendweight, 1, Attribute_format::float4, offsetof(Skin_vertex, weights) + 16),
        at(Usage::blendindices, 0, Attribute_format::ubyte4, offsetof(Skin_vertex, indices)),
        at(Usage::blendindices, 1, Attribute_format::ubyte4, offsetof(Skin_vertex, indices) + 4),
    };
    return layout;
}

void set_vertex_attributes(const std::vector<Vertex_attribute>& attributes, int stride) {
    for (const Vertex_attribute& a : attributes) {
        const void* offset = reinterpret_cast<const void*>(static_cast<uintptr_t>(a.offset));
        glEnableVertexAttribArray(a.location);
        switch (a.format) {
        case Attribute_format::float1:
        case Attribute_format::float2:
        case Attribute_format::float3:
        case Attribute_format::float4: {
            const GLint size = static_cast<GLint>(a.format) - static_cast<GLint>(Attribute_format::float1) + 1;
            glVertexAttribPointer(a.location, size, GL_FLOAT, GL_FALSE, stride, offset);
            break;
        }
        case Attribute_format::color_bgra8:
            glVertexAttribPointer(a.location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, offset);
            break;
        case Attribute_format::ubyte4:
            glVertexAttribPointer(a.location, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, offset);
            break;
        }
    }
}

} // namespace qv::gfx
