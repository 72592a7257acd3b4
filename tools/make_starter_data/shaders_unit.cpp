// Vertex shaders: "vs.vsh" (plain parts), "vs_attach.vsh" (parts carried by an
// attach matrix) and "vsskin.vsh" (posed parts), in the vertex-shader assembly
// text the model drawing assembles at device creation.
//
// Constant registers they read (set by the model drawing for each item):
//   c0-c3    rows of transpose(world x view-projection): oPos = dp4 with each row
//   c6       (1, 1, 0.3, 0): c6.x gives positions their w of 1
//   c7       xy: texture offset of a scrolling item; z: 1 for a "moveUV" material
//   c8       item scale
//   c9       attach vector, c10-c13 attach matrix (attach shader)
//   c10+3b   to c12+3b: bone b's three rows (skin shader; a blend index holds 3b)
// Inputs by the model vertex layout: v0 position, v2 colour, v3 texture
// coordinate, v4/v5 blend weights 0-3/4-7, v6/v7 their blend indices.
//
// The texture coordinate is uv + c7.xy * c7.z: only a "moveUV" material moves, by
// the offset its item set; posed parts draw with c7.z = 0 and never move. The
// diffuse colour is the vertex colour, unlit: the plain parts' stages multiply the
// texture by it, the posed parts' stages ignore it.
#include "starter.h"

#include <string>

namespace {

const char* const HEADER =
    "vs.1.1\r\n"
    "dcl_position v0\r\n"
    "dcl_color v2\r\n"
    "dcl_texcoord v3\r\n";

// Colour and the (possibly scrolling) texture coordinate of the plain shaders.
const char* const PLAIN_TAIL =
    "mov oD0, v2\r\n"
    "mad oT0.xy, c7, c7.z, v3        ; uv + offset x moveUV flag\r\n";

std::string plain_shader() {
    return std::string("; Plain parts: scaled by the item, placed by c0-c3.\r\n") + HEADER +
           "mul r0.xyz, v0, c8             ; item scale\r\n"
           "mov r0.w, c6.x\r\n"
           "m4x4 oPos, r0, c0\r\n" +
           PLAIN_TAIL;
}

std::string attach_shader() {
    return std::string("; Attached parts: the scaled position moved by the attach vector c9,\r\n"
                       "; then carried by the attach matrix c10-c13 (p x M), then placed by c0-c3.\r\n") +
           HEADER +
           "mul r0.xyz, v0, c8\r\n"
           "add r0.xyz, r0, c9\r\n"
           "mul r1, r0.x, c10\r\n"
           "mad r1, r0.y, c11, r1\r\n"
           "mad r1, r0.z, c12, r1\r\n"
           "add r1, r1, c13\r\n"
           "m4x4 oPos, r1, c0\r\n" +
           PLAIN_TAIL;
}

std::string skin_shader() {
    std::string s = std::string("; Posed parts: the position blended over eight bones, bone b's three\r\n"
                                "; rows at c[10 + 3b]; a blend index holds 3b.\r\n") +
                    HEADER +
                    "dcl_blendweight v4\r\n"
                    "dcl_blendweight1 v5\r\n"
                    "dcl_blendindices v6\r\n"
                    "dcl_blendindices1 v7\r\n"
                    "mov r0.xyz, v0\r\n"
                    "mov r0.w, c6.x\r\n";
    for (int bone = 0; bone < 8; ++bone) {
        const int weights = bone < 4 ? 4 : 5;
        const int indices = weights + 2;
        const char component = "xyzw"[bone % 4];
        s += starter_format("mov a0.x, v%d.%c\r\n", indices, component);
        s += "dp4 r1.x, r0, c[a0.x + 10]\r\n"
             "dp4 r1.y, r0, c[a0.x + 11]\r\n"
             "dp4 r1.z, r0, c[a0.x + 12]\r\n";
        if (bone == 0)
            s += "mul r2.xyz, r1, v4.x\r\n";
        else
            s += starter_format("mad r2.xyz, r1, v%d.%c, r2\r\n", weights, component);
    }
    s += "mov r2.w, c6.x\r\n"
         "m4x4 oPos, r2, c0\r\n"
         "mov oD0, v2\r\n"
         "mov oT0.xy, v3\r\n";
    return s;
}

void generate(Starter_set& set) {
    set.add({"trchara", "vs.vsh", starter_bytes_of(plain_shader()), qv::Pack_method::automatic, true});
    set.add({"trchara", "vs_attach.vsh", starter_bytes_of(attach_shader()), qv::Pack_method::automatic, true});
    set.add({"trchara", "vsskin.vsh", starter_bytes_of(skin_shader()), qv::Pack_method::automatic, true});
}

const Starter_unit shaders_unit("shaders", generate);

} // namespace
