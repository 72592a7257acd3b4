/*
 * Fills the input registers for execute from one model vertex. Every register first gets (0, 0, 0,
 * 1), then attribute_location picks the vertex element for each declared input. Inputs without a
 * location, and components an element lacks, keep that default.
 */
#include "data/shader/vs_vertex.h"

#include "data/model/model.h"

namespace qv::vs {

void skin_vertex_inputs(const Vs_program& program, const Skin_vertex& vertex, float (&inputs)[INPUT_COUNT][4]) {
    for (auto& reg : inputs) reg[0] = reg[1] = reg[2] = 0.0f, reg[3] = 1.0f;
    for (const Vs_input& in : program.inputs) {
        if (in.reg >= INPUT_COUNT) continue;
        float* v = inputs[in.reg];
        switch (attribute_location(in.usage, in.usage_index)) {
        case 0:
            for (int k = 0; k < 3; ++k) v[k] = vertex.position[k];
            break;
        case 1:
            for (int k = 0; k < 3; ++k) v[k] = vertex.normal[k];
            break;
        // Shifts of 16, 8 and 0 take red, green and blue; 0xFF dividing by 255 gives exactly 1.
        case 2:
            // 0xAARRGGBB: the colour register holds red first.
            for (int k = 0; k < 3; ++k) v[k] = static_cast<float>((vertex.diffuse >> (16 - 8 * k)) & 0xFF) / 255.0f;
            v[3] = static_cast<float>(vertex.diffuse >> 24) / 255.0f;
            break;
        case 3:
            v[0] = vertex.uv[0], v[1] = vertex.uv[1];
            break;
        case 4:
        case 5:
            // Usage index 0 takes entries 0 to 3, index 1 entries 4 to 7.
            for (int k = 0; k < 4; ++k) v[k] = vertex.weights[(in.usage_index * 4) + k];
            break;
        case 6:
        case 7:
            for (int k = 0; k < 4; ++k) v[k] = static_cast<float>(vertex.indices[(in.usage_index * 4) + k]);
            break;
        default: break;
        }
    }
}

} // namespace qv::vs
