/*
 * Turns a list of attribute descriptions into GL vertex array state, reading from whichever buffer
 * is bound to GL_ARRAY_BUFFER at the time of the call.
 */
#include "platform/gfx/vertex_layout.h"

#include <epoxy/gl.h>

#include <cstdint>

namespace qv::gfx {

void set_vertex_attributes(const std::vector<Vertex_attribute>& attributes, int stride) {
    for (const Vertex_attribute& a : attributes) {
        const void* offset = reinterpret_cast<const void*>(static_cast<uintptr_t>(a.offset));
        glEnableVertexAttribArray(a.location);
        switch (a.format) {
        case Attribute_format::float1:
        case Attribute_format::float2:
        case Attribute_format::float3:
        case Attribute_format::float4: {
            // The size comes from the enum order, so float1 to float4 must stay consecutive:
            // float3 gives 2 - 0 + 1 = 3.
            const GLint size = static_cast<GLint>(a.format) - static_cast<GLint>(Attribute_format::float1) + 1;
            glVertexAttribPointer(a.location, size, GL_FLOAT, GL_FALSE, stride, offset);
            break;
        }
        case Attribute_format::color_bgra8:
            // GL accepts GL_BGRA as a size only for normalized data, so GL_TRUE is required here.
            glVertexAttribPointer(a.location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, offset);
            break;
        case Attribute_format::ubyte4:
            glVertexAttribPointer(a.location, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, offset);
            break;
        }
    }
}

} // namespace qv::gfx
