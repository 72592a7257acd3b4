/*
 * Turns draw items into device calls: each item's matrices and scale go into shader constants, its
 * flags choose states, shader and texture, and the model's visible parts are then drawn one by
 * one. The three shaders are made once and kept in a file-wide holder that every draw reads, so
 * they must be created before drawing starts. Device state and constants persist from one draw to
 * the next, so each path sets what it depends on and puts back culling, depth writing or the
 * texture factor after changing them.
 */
#include "client/shell/model_draw.h"

#include "client/shell/model_device.h"
#include "client/shell/render_device.h"
#include "data/math/angles.h"
#include "data/pack.h"
#include "data/shader/vs_assembler.h"
#include "platform/os/console.h"
#include "platform/os/message_box.h"

#include <atomic>
#include <string>
#include <string_view>

using qv::gfx::Cull;
using qv::gfx::Device;
using qv::gfx::Primitive;
using qv::gfx::Stage_arg;
using qv::gfx::Stage_op;

namespace {

// A null handle means not made yet; create_shader tests for that and release_vertex_shaders
// restores it.
Model_vertex_shaders shaders;

constexpr float DEGREES_TO_RADIANS = 0.01745328f;
constexpr float C6[4] = {1.0f, 1.0f, 0.3f, 0.0f};

// Assembles one shader file into its handle; false at the first failure.
bool create_shader(Device* device, const char* file, qv::gfx::Vertex_shader*& handle) {
    // A shader already made is kept, so calling create_vertex_shaders again after a failure makes
    // only the ones still lacking.
    if (handle) return true;
    Pack_data data;
    if (!pack_registry().load("trchara", file, data) || !data.data) {
        qv::console_printf("vertex shader %s cannot be read\n", file);
        return false;
    }
    const std::string_view text(reinterpret_cast<const char*>(data.data), data.size);
    qv::vs::Vs_program program;
    std::string error;
    const bool assembled = qv::vs::assemble(text, program, error);
    // The text is a view into these bytes, so they are freed only after assembling, and before the
    // result is tested so that the failure path frees them too.
    data.release();
    if (!assembled) {
        qv::show_message_box("VS ERROR", std::string(file) + " " + error);
        return false;
    }
    std::string why;
    handle = device->create_vertex_shader(qv::vs::translate_to_glsl(program), why);
    if (!handle) {
        qv::console_printf("vertex shader %s: %s\n", file, why.c_str());
        return false;
    }
    return true;
}

// Each constant register takes one matrix row of four floats, read straight from the matrix's
// storage with no transpose.
void set_rows(Device* device, int start, const Matrix4& m, int rows) {
    device->set_vertex_shader_constants(start, &m.m[0][0], rows);
}

void set_row(Device* device, int reg, float x, float y, float z, float w) {
    const float row[4] = {x, y, z, w};
    device->set_vertex_shader_constants(reg, row, 1);
}

// c0-c3 = transpose(world x view-projection); c6 = (1, 1, 0.3, 0).
void set_transform(Device* device, const Matrix4& world, const Matrix4& view_projection) {
    // Vectors here are rows multiplied from the left, so after the transpose each register holds
    // one column of the product, and its dot product with a position gives one output coordinate.
    set_rows(device, 0, matrix_transpose(matrix_multiply(world, view_projection)), 4);
    device->set_vertex_shader_constants(6, C6, 1);
}

// Flag 0x20: sampler 0 wraps and c7 = (offset u, offset v, 0, 0); else it clamps.
void set_scroll(Device* device, const _DRAWITEM& item) {
    auto& sampler = device->state().sampler[0];
    const bool scroll = (item.flags & DRAW_TEXTURE_SCROLL) != 0;
    sampler.clamp_u = sampler.clamp_v = !scroll;
    // The zero written to c7.z is only a start value: draw_part_loop sets it anew for each part
    // through set_c7_z.
    if (scroll) set_row(device, 7, item.texture_offset.u, item.texture_offset.v, 0.0f, 0.0f);
}

// Reads c7 back and changes z alone, so that the scroll offset set_scroll put in x and y survives
// from part to part.
void set_c7_z(Device* device, float z) {
    float row[4];
    device->get_vertex_shader_constant(7, row);
    row[2] = z;
    device->set_vertex_shader_constants(7, row, 1);
}

bool is_move_uv(const Model& model, int32_t material) {
    // The sign is tested before the cast, since a negative material would otherwise become a huge
    // index.
    if (material < 0 || static_cast<size_t>(material) >= model.material_names.size()) return false;
    return model.material_names[static_cast<size_t>(material)].starts_with("moveUV");
}

// The 64-bit index takes both signed material numbers and texture bytes. An index outside the list
// gives null, which texture_of passes on, so the part is drawn with no texture bound.
const Device_texture* texture_at(const std::vector<Device_texture*>& list, int64_t index) {
    return index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)] : nullptr;
}

void set_stage(qv::gfx::Stage_state& st, Stage_op op, Stage_arg a1, Stage_arg a2) {
    st.color_op = op;
    st.color_arg1 = a1;
    st.color_arg2 = a2;
}

void use_shader(Device* device, bool attached) { device->set_vertex_shader(attached ? shaders.attach : shaders.plain); }

// The common part loop: objects in name order, object i skipped when visibility[i]
// is 0 (or missing); each part's c7.z and texture, then its triangles.
template <class Texture_of>
void draw_part_loop(Device* device, const Model& model, const std::vector<uint8_t>& visibility, bool posed,
                    Texture_of&& texture_of_part) {
    size_t i = 0;
    for (const auto& [name, by_material] : model.meshes) {
        // Counted before the visibility test, so hidden objects keep their place. With visibility
        // {1, 0, 1} and four objects, objects 0 and 2 are drawn, 1 is hidden and 3 has no entry.
        const size_t object = i++;
        if (object >= visibility.size() || visibility[object] == 0) continue;
        for (const auto& [material, part] : by_material) {
            // c7.z is 1 just for moveUV materials of unposed models. It is written for every part,
            // because the value would otherwise carry over to the next one.
            set_c7_z(device, !posed && is_move_uv(model, material) ? 1.0f : 0.0f);
            device->set_texture(0, texture_of(texture_of_part(material)));
            qv::gfx::Mesh_buffer* buffer = mesh_buffer_of(part.buffer);
            // The division drops an incomplete last triangle: 7 vertices draw 2 triangles. A part
            // without a buffer is passed over.
            if (buffer && part.vertex_count > 0)
                device->draw_primitive(Primitive::triangle_list, buffer, 0, part.vertex_count / 3);
        }
    }
}

// The world matrix of an item: its own, or a billboard's.
Matrix4 item_world(const _DRAWITEM& item, const Matrix4& view_projection) {
    if (!(item.flags & (DRAW_BILLBOARD | DRAW_BILLBOARD_DIRECTED))) return item.world;
    // R: the inverse of the view-projection's upper 3 x 3 (a singular one gives identity).
    Matrix4 upper = view_projection;
    // Clears the translation row and the last column, leaving the upper 3 x 3 alone; the 1 set in
    // the corner next keeps the matrix invertible.
    for (int k = 0; k < 3; ++k) upper.m[3][k] = upper.m[k][3] = 0.0f;
    upper.m[3][3] = 1.0f;
    Matrix4 r;
    if (!matrix_inverse(upper, r)) r = matrix_identity();
    const Matrix4 scaling = matrix_scaling(item.scale.x, item.scale.y, item.scale.z);
    const Matrix4 translation = matrix_translation(item.position.x, item.position.y, item.position.z);
    // Scale, then turn, then move, so the turn is about the item's own origin. The plain billboard
    // wins when both flags are set.
    if (item.flags & DRAW_BILLBOARD) return matrix_multiply(matrix_multiply(scaling, r), translation);
    // u is where r takes the Y axis. The item is turned by the difference between its direction's
    // angles and u's: with yaw_u 30 and yaw_d 75 degrees, the turn about Y is 45 degrees, about
    // 0.785 radians.
    const Vec4 u4 = vec3_transform(Vec3{0.0f, 1.0f, 0.0f}, r);
    float yaw_u, pitch_u, yaw_d, pitch_d;
    direction_to_angles(Vec3{u4.x, u4.y, u4.z}, yaw_u, pitch_u);
    direction_to_angles(item.direction, yaw_d, pitch_d);
    Matrix4 w = matrix_multiply(scaling, r);
    w = matrix_multiply(w, matrix_rotation_y((yaw_d - yaw_u) * DEGREES_TO_RADIANS));
    w = matrix_multiply(w, matrix_rotation_x((pitch_d - pitch_u) * DEGREES_TO_RADIANS));
    return matrix_multiply(w, translation);
}

// The slot's model for a variant byte: 1 the "m_" model when there is one; 2 the
// "s_" model, else the "m_" model, when there is one; else the main model.
const Model* variant_model(const Model_slot& slot, uint8_t variant) {
    if (variant == 1 && slot.get(MODEL_MIDDLE)) return slot.get(MODEL_MIDDLE);
    if (variant == 2) {
        if (slot.get(MODEL_FAR)) return slot.get(MODEL_FAR);
        if (slot.get(MODEL_MIDDLE)) return slot.get(MODEL_MIDDLE);
    }
    return slot.main();
}

} // namespace

const Model_vertex_shaders& model_vertex_shaders() { return shaders; }

bool create_vertex_shaders(Device* device) {
    // The model vertex layout is the device's own (made with it); only the shaders
    // are made here.
    if (!device) return false;
    // The chain stops at the first failure, leaving the later shaders unmade and the earlier ones
    // in place.
    return create_shader(device, "vsskin.vsh", shaders.skin) && create_shader(device, "vs_attach.vsh", shaders.attach) &&
           create_shader(device, "vs.vsh", shaders.plain);
}

void release_vertex_shaders() {
    // Each handle is nulled after its release, so a second call does nothing and
    // create_vertex_shaders can make the shaders again.
    for (qv::gfx::Vertex_shader** handle : {&shaders.skin, &shaders.attach, &shaders.plain}) {
        if (*handle) (*handle)->release();
        *handle = nullptr;
    }
}

// Items are drawn in list order. A negative model index marks an item that brings its own
// triangle; an index at or past slot_count, or a null slot array, skips the item.
void draw_model_list(const _DRAWLIST& list, Device* device, const Model_slot* slots, int slot_count,
                     const Matrix4& view_projection) {
    if (!device) return;
    for (const _DRAWITEM* item = list.first(); item; item = item->next) {
        if (item->model_index < 0) {
            draw_item_triangle(device, item->strip, view_projection);
        } else if (slots && item->model_index < slot_count) {
            model_draw::draw_item(slots[item->model_index], device, *item, view_projection);
        }
    }
}

// The vertices must already be in world space, since only the view-projection goes into c0-c3. One
// fan primitive reads exactly three of them.
void draw_item_triangle(Device* device, const Skin_vertex* vertices, const Matrix4& view_projection) {
    set_rows(device, 0, matrix_transpose(view_projection), 4);
    device->set_vertex_shader_constants(6, C6, 1);
    // Unit scale, replacing the scale the previous item left in c8.
    set_row(device, 8, 1.0f, 1.0f, 1.0f, 0.0f);
    auto& s = device->state();
    // The first argument is passed back unchanged because select_arg2 does not use it; the colour
    // comes from the vertices alone.
    set_stage(s.stage[0], Stage_op::select_arg2, s.stage[0].color_arg1, Stage_arg::diffuse);
    s.stage[0].alpha_op = Stage_op::select_arg2;
    s.stage[0].alpha_arg2 = Stage_arg::diffuse;
    use_shader(device, false);
    s.cull = Cull::none;
    device->draw_model_primitive_up(Primitive::triangle_fan, 1, vertices);
    s.cull = Cull::cw;
    s.stage[0].alpha_op = Stage_op::modulate;
}

void draw_item_strip(Device* device, const Model& model, int32_t count, const Skin_vertex* vertices,
                     uint8_t texture_index) {
    use_shader(device, false);
    auto& s = device->state();
    // The strip shows from both sides; culling returns to cw at the end for the models that
    // follow.
    s.cull = Cull::none;
    device->set_texture(0, texture_of(texture_at(model.material_textures, texture_index)));
    // The cap bounds how many vertices are read. A strip of n vertices has n - 2 triangles, so 6
    // give 4, and fewer than 3 draw nothing.
    if (count > DRAW_STRIP_VERTICES) count = DRAW_STRIP_VERTICES;
    if (count >= 3 && vertices)
        device->draw_model_primitive_up(Primitive::triangle_strip, static_cast<unsigned>(count - 2), vertices);
    s.cull = Cull::cw;
}

namespace model_draw {

// The forms are tried in a fixed order: posed, attached, strip, texture variant, explicit texture,
// plain. The first that matches wins, so an attached item ignores the strip flag, and a posed item
// without a motion draws nothing.
void draw_item(const Model_slot& slot, Device* device, const _DRAWITEM& item, const Matrix4& view_projection) {
    if (!device) return;
    auto& s = device->state();
    set_sprite_states(device, item.flags);
    // Comes after set_sprite_states, so that this item's depth-write flag and colour have the last
    // word.
    if (item.flags & DRAW_NO_DEPTH_WRITE) s.z_write = false;
    s.texture_factor = item.colour;

    set_transform(device, item_world(item, view_projection), view_projection);
    const Model* model = variant_model(slot, item.variant);
    set_row(device, 8, item.scale.x, item.scale.y, item.scale.z, 0.0f);
    set_scroll(device, item);

    if (model) {
        if (item.posed) {
            if (item.motion) draw_with_pose(device, *model, *item.motion);
        } else if (item.flags & DRAW_ATTACHED) {
            set_row(device, 9, item.attach_vector.x, item.attach_vector.y, item.attach_vector.z, item.attach_vector.w);
            // The attach matrix goes into c10-c13 as it is stored, unlike the world matrix, which
            // set_transform transposes.
            set_rows(device, 10, item.attach_matrix, 4);
            if (item.flags & DRAW_TEXTURE_VARIANT)
                draw_parts_texture_variant(device, *model, true, item.texture_index);
            else
                draw_plain(device, *model, true);
        } else if (item.flags & DRAW_STRIP) {
            draw_item_strip(device, *model, item.strip_count, item.strip, item.texture_index);
        } else if (item.flags & DRAW_TEXTURE_VARIANT) {
            draw_parts_texture_variant(device, *model, false, item.texture_index);
        } else if (item.flags & DRAW_EXPLICIT_TEXTURE) {
            // A null texture leaves the item undrawn; it does not fall back to the model's own
            // textures.
            if (item.texture) {
                // The plain shader, not whichever the previous item left set.
                use_shader(device, false);
                draw_parts_with_texture(device, *model, item.texture);
            }
        } else {
            draw_plain(device, *model, false);
        }
    }
    // Reached even when there is no model, so the next draw starts with depth writing on and a
    // factor that changes no colour.
    s.z_write = true;
    s.texture_factor = 0xFFFFFFFFu;
}

// Unlike draw_item, this takes the item's world matrix even if a billboard flag is set, uses the
// main model whatever the variant, and does not apply the item's colour.
void draw_static(const Model_slot& slot, Device* device, const _DRAWITEM& item, const Matrix4& view_projection) {
    if (!device) return;
    set_sprite_states(device, item.flags);
    set_transform(device, item.world, view_projection);
    // The stage's own scale, not the one the last item drawn left in c8.
    set_row(device, 8, item.scale.x, item.scale.y, item.scale.z, 0.0f);
    set_scroll(device, item);
    const Model* model = slot.main();
    if (!model) return;
    if (item.flags & DRAW_TEXTURE_VARIANT)
        draw_parts_texture_variant(device, *model, false, item.texture_index);
    else
        draw_plain(device, *model, false);
}

void draw_with_pose(Device* device, const Model& model, const Motion_state& state) {
    if (state.skinning.size() > MODEL_MAX_BONES) {
        // The exchange lets just one caller print, so a pose that is too large is reported once
        // per run and not at each draw.
        static std::atomic<bool> reported{false};
        if (!reported.exchange(true))
            qv::console_printf("a pose of %zu bones exceeds the shader's %u: not drawn\n", state.skinning.size(),
                               MODEL_MAX_BONES);
        return;
    }
    // Bone b starts SKIN_ROWS_PER_BONE * b registers after the first bone row, so the matrices lie
    // end to end; the size test above keeps them within MODEL_MAX_BONES.
    for (size_t b = 0; b < state.skinning.size(); ++b)
        set_rows(device, static_cast<int>(SKIN_FIRST_BONE_ROW + SKIN_ROWS_PER_BONE * b), state.skinning[b],
                 static_cast<int>(SKIN_ROWS_PER_BONE));
    device->set_vertex_shader(shaders.skin);
    draw_parts_posed(device, model, state);
}

// Visibility and textures come from the motion state, not the model, so items sharing a model can
// differ. Stage 0 multiplies the texture by the item's colour directly. Without a colour set, the
// parts get no texture.
void draw_parts_posed(Device* device, const Model& model, const Motion_state& state) {
    auto& s = device->state();
    set_stage(s.stage[0], Stage_op::modulate, Stage_arg::texture, Stage_arg::tfactor);
    const std::vector<Device_texture*>* list = state.colour_set ? &state.colour_set->textures : nullptr;
    draw_part_loop(device, model, state.visibility, true,
                   [&](int32_t material) { return list ? texture_at(*list, material) : nullptr; });
}

void draw_plain(Device* device, const Model& model, bool attached) {
    use_shader(device, attached);
    draw_parts(device, model);
}

// Stage 0 multiplies texture by vertex colour and stage 1 multiplies that by the texture factor:
// 0.8 x 0.5 x 0.5 gives 0.2.
void draw_parts(Device* device, const Model& model) {
    auto& s = device->state();
    set_stage(s.stage[0], Stage_op::modulate, Stage_arg::texture, Stage_arg::diffuse);
    set_stage(s.stage[1], Stage_op::modulate, Stage_arg::current, Stage_arg::tfactor);
    draw_part_loop(device, model, model.visibility, false,
                   [&](int32_t material) { return texture_at(model.material_textures, material); });
}

// All parts share one texture, whatever their material. No stage operations are set here, so those
// already in force apply.
void draw_parts_texture_variant(Device* device, const Model& model, bool attached, uint8_t texture_index) {
    use_shader(device, attached);
    const Device_texture* texture = texture_at(model.material_textures, texture_index);
    draw_part_loop(device, model, model.visibility, false, [&](int32_t) { return texture; });
}

// Selects no shader itself; the caller must have set one, as draw_item does.
void draw_parts_with_texture(Device* device, const Model& model, const Device_texture* texture) {
    draw_part_loop(device, model, model.visibility, false, [&](int32_t) { return texture; });
}

} // namespace model_draw
