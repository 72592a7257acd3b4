/*
 * Describes one Skin_vertex to the device as a table giving each attribute's shader location,
 * format and byte offset. The table is built on the first call and the same object is returned
 * afterwards; Render_device::create hands it to the new device.
 */
#include "client/shell/model_vertex_layout.h"

#include "data/model/model.h"
#include "data/shader/vs_assembler.h"

#include <cstddef>

namespace qv::gfx {

const Vertex_layout& skin_vertex_layout() {
    using vs::Usage;
    auto at = [](Usage usage, int index, Attribute_format format, size_t offset) {
        return Vertex_attribute{static_cast<unsigned>(vs::attribute_location(usage, index)), format,
                                static_cast<uint32_t>(offset)};
    };
    // Weights and indices each take two entries because one attribute holds at most four values:
    // the second weights start 16 bytes in (four floats), the second indices 4 bytes in.
    static const Vertex_layout layout = {
        {
            at(Usage::position, 0, Attribute_format::float3, offsetof(Skin_vertex, position)),
            at(Usage::normal, 0, Attribute_format::float3, offsetof(Skin_vertex, normal)),
            at(Usage::color, 0, Attribute_format::color_bgra8, offsetof(Skin_vertex, diffuse)),
            at(Usage::texcoord, 0, Attribute_format::float2, offsetof(Skin_vertex, uv)),
            at(Usage::blendweight, 0, Attribute_format::float4, offsetof(Skin_vertex, weights)),
            at(Usage::blendweight, 1, Attribute_format::float4, offsetof(Skin_vertex, weights) + 16),
            at(Usage::blendindices, 0, Attribute_format::ubyte4, offsetof(Skin_vertex, indices)),
            at(Usage::blendindices, 1, Attribute_format::ubyte4, offsetof(Skin_vertex, indices) + 4),
        },
        static_cast<int>(sizeof(Skin_vertex)),
    };
    return layout;
}

} // namespace qv::gfx
