#pragma once
// Model drawing: the three vertex shaders (assembled at device creation from the
// files "vsskin.vsh", "vs_attach.vsh" and "vs.vsh" of the pack "trchara"), the
// constant registers of one draw item, the choice of model, shader and textures,
// and the draws of the mesh parts of the visible objects.
//
// Constant registers the shaders read (four floats each):
//   c0-c3      transpose(world x view-projection)
//   c6         (1, 1, 0.3, 0)
//   c7         xy: texture offset of a scrolling item (kept otherwise);
//              z: 1 while a part whose material name begins with "moveUV" is drawn
//              unposed, else 0; w: 0 when the scroll flag writes the register
//   c8         the item's scale (sx, sy, sz, 0)
//   c9         attach vector; c10-c13 attach matrix (attached items)
//   c10 + 3b   to c12 + 3b: the first three rows of bone b's transposed skinning
//              matrix (posed draws; a vertex's blend index holds 3b)
//
// Everything here runs on the drawing thread inside the device lock. The draws
// change device states and constants and put back only the depth writes, the
// texture factor, culling and stage 0's alpha operation, as each says.
//
// These are free functions of the client: the model records (data/model) stay free
// of graphics, and the match server has none of this.
#include "data/math/matrix.h"
#include "data/math/vector.h"
#include "data/model/model_manager.h"
#include "game/draw/draw_list.h"
#include "platform/gfx/device.h"

#include <cstdint>

class Device_texture;

// The vertex shaders: each handle null until made and again after release.
struct Model_vertex_shaders {
    qv::gfx::Vertex_shader* skin = nullptr;
    qv::gfx::Vertex_shader* attach = nullptr;
    qv::gfx::Vertex_shader* plain = nullptr;
};
const Model_vertex_shaders& model_vertex_shaders();

// Makes whichever shader is missing, in the order skin, attach, plain: read from
// the pack, assembled, translated and linked. False at the first failure (a file
// that cannot be read, an assembly error, which also shows the "VS ERROR" message
// box with the assembler's text, or a program that does not link); a later call
// tries the missing ones again.
bool create_vertex_shaders(qv::gfx::Device* device);
// Releases each shader made and marks it missing.
void release_vertex_shaders();

// Draws every item of the list, first to last: a negative model index draws the
// item's first three inline vertices as one triangle, any other the item with the
// slot of that index (character or shot-model slots; an index past the table draws
// nothing).
void draw_model_list(const _DRAWLIST& list, qv::gfx::Device* device, const Model_slot* slots, int slot_count,
                     const Matrix4& view_projection);
// One triangle of the first three vertices, coloured by their diffuse colours.
void draw_item_triangle(qv::gfx::Device* device, const Skin_vertex* vertices, const Matrix4& view_projection);
// The item's strip of count vertices (at most DRAW_STRIP_VERTICES) with material
// texture [texture index], plain shader, both faces.
void draw_item_strip(qv::gfx::Device* device, const Model& model, int32_t count, const Skin_vertex* vertices,
                     uint8_t texture_index);

namespace model_draw {

// One item of a model slot (flags, world matrix, variant, scroll, draw choice).
void draw_item(const Model_slot& slot, qv::gfx::Device* device, const _DRAWITEM& item,
               const Matrix4& view_projection);
// The stage: its slot's main model with one item, depth writes and texture factor
// left as they are.
void draw_static(const Model_slot& slot, qv::gfx::Device* device, const _DRAWITEM& item,
                 const Matrix4& view_projection);

// Bone rows from c10, skin shader, the posed part loop. A skeleton of more than
// MODEL_MAX_BONES bones cannot be given to the shader: nothing is drawn (one line,
// once per process).
void draw_with_pose(qv::gfx::Device* device, const Model& model, const Motion_state& state);
// Parts visible in the state, each wearing the state's colour set's texture of its
// material (null: white); stage 0 = texture x texture factor; c7.z = 0.
void draw_parts_posed(qv::gfx::Device* device, const Model& model, const Motion_state& state);
// Attach or plain shader, then draw_parts.
void draw_plain(qv::gfx::Device* device, const Model& model, bool attached);
// Parts visible in the model, each wearing its material's texture; stage 0 =
// texture x diffuse, stage 1 = current x texture factor; c7.z by the material name.
void draw_parts(qv::gfx::Device* device, const Model& model);
// Attach or plain shader; every part wears material texture [texture index], stages
// as set before.
void draw_parts_texture_variant(qv::gfx::Device* device, const Model& model, bool attached, uint8_t texture_index);
// Every part wears the texture, stages and shader as set before.
void draw_parts_with_texture(qv::gfx::Device* device, const Model& model, const Device_texture* texture);

} // namespace model_draw
