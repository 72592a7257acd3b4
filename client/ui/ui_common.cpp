/*
 * Gives the menus shared helpers for layout, sound, hit tests and textured drawing, with settings
 * and textures taken from the scene. Drawing goes through ui_sprite, which ui_image and ui_banner
 * narrow to unrotated images and fixed strips. The host settings are pointers that may be null,
 * and the helpers pick a default for that case.
 */
#include "client/ui/ui_common.h"

#include "client/shell/render_device.h"
#include "client/scene/scene.h"
#include "client/scene/scene_records.h"
#include "game/core/sound_output.h"

#include <cmath>

Ui_centre ui_centre(int32_t width, int32_t height) {
    return {static_cast<float>(width / 2), static_cast<float>(height / 2), width, height};
}

Ui_centre ui_centre(const Game_Scene& scene) { return ui_centre(scene.host.screen_width, scene.host.screen_height); }

// A null enable setting means no sound, while a null volume means 100.
void ui_sound(const Game_Scene& scene, int32_t id) {
    if (!scene.host.se_enabled || !*scene.host.se_enabled) return;
    sound_output().play_effect_ui(id, scene.host.se_volume ? *scene.host.se_volume : 100.0f);
}

// The edges are truncated toward zero before the test, so 10.9 counts as 10.
bool ui_pointer_in(const Game_Scene& scene, float left, float top, float right, float bottom) {
    return point_in_rect(scene.cursor_x, scene.cursor_y, static_cast<int32_t>(left), static_cast<int32_t>(top),
                         static_cast<int32_t>(right), static_cast<int32_t>(bottom));
}

qv::gfx::Device* ui_device(const Game_Scene& scene) { return scene.device; }

// A holder with a name but no texture is not empty and still goes to draw_sprite.
bool ui_holder_empty(const Texture_holder& holder) { return !holder.texture && holder.name.empty(); }

const Texture_holder& ui_texture(const Game_Scene& scene, int slot) {
    return scene.system_textures[static_cast<size_t>(slot)];
}

void ui_sprite(const Game_Scene& scene, int slot, float x, float y, float left, float top, float right, float bottom,
               float u_left, float v_top, float u_right, float v_bottom, float angle, uint32_t flags, uint32_t diffuse,
               bool keep) {
    const Texture_holder& holder = ui_texture(scene, slot);
    if (ui_holder_empty(holder)) return;
    draw_sprite(ui_device(scene), holder, flags, 0.0f, left, top, right, bottom, u_left, v_top, u_right, v_bottom,
                angle, x, y, 0xFFFFFFFFu, diffuse, keep ? 1 : 0);
}

void ui_image(const Game_Scene& scene, int slot, float x, float y, float w, float h, float u_left, float v_top,
              float u_right, float v_bottom, uint32_t flags, uint32_t diffuse, bool keep) {
    ui_sprite(scene, slot, x, y, 0.0f, 0.0f, w, h, u_left, v_top, u_right, v_bottom, 0.0f, flags, diffuse, keep);
}

void ui_banner(const Game_Scene& scene, int sheet, int row, float x, float y, uint32_t flags) {
    // The sheet is divided into eight rows: row 3 spans v 0.375 to 0.5, so row must be 0 to 7.
    const float v = static_cast<float>(row) / 8.0f;
    ui_image(scene, sheet, x, y, 512.0f, 64.0f, 0.0f, v, 1.0f, static_cast<float>(row + 1) / 8.0f, flags);
}

// Six phases of ten frames give masks 1, 3, 7, 6, 4 and 0: the markers light one after another, go
// out in the same order and stay dark for ten frames.
uint8_t ui_marker_mask(uint32_t frames_in_state) {
    const uint32_t p = (frames_in_state % 60) / 10;
    uint8_t mask = 0;
    if (p <= 2) mask |= 1;
    if (p >= 1 && p <= 3) mask |= 2;
    if (p >= 2 && p <= 4) mask |= 4;
    return mask;
}

void draw_markers(const Game_Scene& scene, float x, float y) {
    const uint8_t mask = ui_marker_mask(scene.frames_in_state);
    bool bound = false;
    for (int k = 0; k < 3; ++k) {
        if (!(mask & (1 << k))) continue;
        ui_sprite(scene, SYSTEX_BUTTONS, x + 16.0f + 8.0f * static_cast<float>(k), y, 0.0f, -8.0f, 16.0f, 8.0f,
                  0.96875f, 0.96875f, 1.0f, 1.0f, 0.0f, 0, UI_OPAQUE, bound);
        // The first marker drawn is not always marker 0, as masks 6 and 4 show, so this flag and
        // not k decides the keep argument.
        bound = true;
    }
}

bool ui_savelog(const Game_Scene& scene) { return scene.host.savelog && *scene.host.savelog; }

bool ui_recording(const Game_Scene& scene) { return ui_savelog(scene) && scene.replay != nullptr; }

bool ui_backstop(const Game_Scene& scene) { return scene.host.backstop && *scene.host.backstop; }
