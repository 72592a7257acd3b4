// The selection window's drawing: the info panel on the left (title bar, portrait,
// name plate, then the turning preview of the chosen machine or the description) and
// the window's items on the right. Sprites come from the window's system textures and
// machine icons; an image whose file was missing is skipped.
#include "client/battle/battle_panels.h"
#include "client/shell/render_device.h"
#include "client/scene/scene.h"
#include "client/scene/select_window.h"
#include "client/shell/text_draw.h"
#include "client/ui/ui_common.h"
#include "client/ui/ui_window_frame.h"

namespace {

constexpr int TEX_TITLE_BAR = 3;     // "system03.png": banner sheet B
constexpr int TEX_ITEMS = 4;         // "system04.png": menu items, buttons, markers
constexpr int TEX_ROSTER_B = 6;      // "system06.png": machines 7 and 8, the team choice
constexpr int TEX_ROSTER_A = 8;      // "system08.png": machines 0..6 and the random cell
constexpr int ICON_SUPPORT_UNIT = 9; // machine 6's support unit, in the lower half
constexpr uint32_t GREY = 0xff404040u;
constexpr uint32_t WHITE = 0xffffffffu;
constexpr uint32_t GREY_FLAGS = 0x100u;

// One w x h image of a holder with its top-left at (x, y); nothing for an empty holder.
void image(qv::gfx::Device* device, const Texture_holder* table, int slot, float x, float y, float w, float h,
           float u0, float v0, float u1, float v1, uint32_t flags = 0, uint32_t diffuse = WHITE) {
    if (!table) return;
    // The slot is not checked against the table's length, so callers must keep to 0..12 for the
    // system textures and 0..9 for the machine icons.
    const Texture_holder& holder = table[slot];
    if (ui_holder_empty(holder)) return;
    _SPRITEPARAM p;
    make_sprite_params_tinted(p, flags, x, y, 0.0f, 0.0f, w, h, u0, v0, u1, v1, diffuse);
    draw_sprite(device, holder, p, 0);
}

// Row r (of eight) of a 512 x 512 sheet, left or right half, as a 256 x 64 image.
void half_row(qv::gfx::Device* device, const Texture_holder* table, int slot, bool right_half, int row, float x,
              float y, uint32_t flags, uint32_t diffuse) {
    // Each row is 64 of 512 texels, an eighth of the sheet: row 7 of the right half reads u 0.5 to
    // 1 and v 0.875 to 1. The row is not clamped, so callers keep it in 0..7.
    const float u0 = right_half ? 0.5f : 0.0f;
    image(device, table, slot, x, y, 256.0f, 64.0f, u0, static_cast<float>(row) / 8.0f, u0 + 0.5f,
          static_cast<float>(row + 1) / 8.0f, flags, diffuse);
}

// The three blinking markers of an item whose left edge is x and top edge y.
void markers(qv::gfx::Device* device, const Texture_holder* table, int32_t blink_phase, float x, float y) {
    if (!table || ui_holder_empty(table[TEX_ITEMS])) return;
    for (int k = 0; k < 3; ++k) {
        // Marker k shows in phases k to k + 2, so the three light up one after another and go out
        // in the same order: phase 0 shows the first, 1 the first two, 2 all three, 3 the last
        // two, 4 the last, 5 none.
        if (blink_phase < k || blink_phase > k + 2) continue;
        _SPRITEPARAM p;
        // Markers are 16 x 16, taken from the sheet's last 1/32 in both directions, and stand 8
        // apart, so neighbours overlap by half. The top of -8 and bottom of 8 centre them on the
        // item's top edge.
        make_sprite_params_flagged(p, 0, x + 16.0f + 8.0f * static_cast<float>(k), y, 0.0f, -8.0f, 16.0f, 8.0f,
                                   0.96875f, 0.96875f, 1.0f, 1.0f);
        draw_sprite(device, table[TEX_ITEMS], p, 0);
    }
}

// A machine's roster cell (left half) or name plate (right half): machines 0..6 on
// "system08.png", 7 and 8 on "system06.png", the random cell on "system08.png" row 7.
void machine_row(qv::gfx::Device* device, const Texture_holder* table, bool name_plate, int32_t machine, float x,
                 float y, uint32_t flags, uint32_t diffuse) {
    if (machine < 0 || machine > SELECT_MACHINE_RANDOM) return;
    if (machine == SELECT_MACHINE_RANDOM)
        half_row(device, table, TEX_ROSTER_A, name_plate, 7, x, y, flags, diffuse);
    else if (machine <= 6)
        half_row(device, table, TEX_ROSTER_A, name_plate, machine, x, y, flags, diffuse);
    else
        half_row(device, table, TEX_ROSTER_B, name_plate, machine - 1, x, y, flags, diffuse);
}

// The preview's render target as a textured quad over (l, t)-(r, b), wound as the
// sprites are.
void preview_quad(qv::gfx::Device* device, qv::gfx::Texture* target, float l, float t, float r, float b) {
    Texture_holder holder;
    holder.texture = target;
    holder.name = "preview";
    const qv::gfx::Tl_vertex v[4] = {
        {l, t, 0.0f, 1.0f, WHITE, WHITE, 0.0f, 0.0f},
        {l, b, 0.0f, 1.0f, WHITE, WHITE, 0.0f, 1.0f},
        {r, b, 0.0f, 1.0f, WHITE, WHITE, 1.0f, 1.0f},
        {r, t, 0.0f, 1.0f, WHITE, WHITE, 1.0f, 0.0f},
    };
    draw_textured_quad(device, holder, v);
}

} // namespace

float select_preview_turn(float angle, int32_t mode, uint32_t frames_in_state) {
    if (mode == SELECTWIN_COUNTDOWN) {
        // From 0 the angle reaches 330 in eleven steps of 30, as 60 are still left at 300, then
        // goes 340, 350, 360. With exactly 45 left the step is already 10. At 360 the 10 is still
        // added and the clamp takes it back, so the angle rests there.
        angle += 360.0f - angle > 45.0f ? 30.0f : 10.0f;
        if (angle > 360.0f) angle = 360.0f;
        return angle;
    }
    // The angle passed in is ignored here: frame 725 gives 5 whatever was drawn before.
    return static_cast<float>(frames_in_state % 360);
}

Select_info_place select_info_place(float cx, float cy) {
    Select_info_place p;
    const float plate_dy =
        static_cast<float>(select_layout(static_cast<int32_t>(cx), static_cast<int32_t>(cy)).name_plate_dy);
    p.plate_x = cx - 240.0f;
    p.plate_y = cy + 240.0f + plate_dy;
    p.text_left = cx - 288.0f;
    p.text_top = cy - 64.0f;
    p.text_right = cx - 32.0f;
    p.text_bottom = cy + 256.0f;
    p.preview_x = cx - 288.0f;
    p.preview_y = cy;
    p.preview_side = 256.0f;
    return p;
}

void draw_select_info_panel(Game_Scene& scene, float cx, float cy, bool with_details) {
    const _SELECTWINDOW& w = scene.select_window;
    qv::gfx::Device* device = scene.device;
    const Texture_holder* sys = w.system_textures;
    image(device, sys, TEX_TITLE_BAR, cx - 216.0f, 0.0f, 512.0f, 64.0f, 0.0f, 0.5f, 1.0f, 0.625f, GREY_FLAGS);

    const int32_t m = select_portrait_machine(w);
    if (m >= 0 && scene.button_hover == 0) {
        float x = cx - 256.0f;
        // In the roster the portrait slides in while count is below 10. At count 0 x is -512
        // whatever cx is, which puts the 512 wide image just off the left edge; with cx 320, count
        // 5 gives -224, and from count 10 it stays at 64. Without the limit it would keep moving
        // right.
        if (w.mode == SELECTWIN_ROSTER && w.count < 10)
            x = (cx - 256.0f) - (cx + 256.0f) * 0.1f * static_cast<float>(10 - w.count);
        image(device, w.machine_icons, m, x, cy - 256.0f, 512.0f, 512.0f, 0.0f, 0.0f, 1.0f, 1.0f);
        if (m == 6)
            image(device, w.machine_icons, ICON_SUPPORT_UNIT, x - 50.0f, cy + 176.0f, 512.0f, 256.0f, 0.0f, 0.5f, 1.0f,
                  1.0f);
    }
    if (with_details) draw_select_info_details(scene, select_info_place(cx, cy));
}

void draw_select_info_details(Game_Scene& scene, const Select_info_place& p) {
    const _SELECTWINDOW& w = scene.select_window;
    qv::gfx::Device* device = scene.device;
    const Texture_holder* sys = w.system_textures;
    const int32_t m = select_portrait_machine(w);
    if (m >= 0 && scene.button_hover == 0) machine_row(device, sys, true, m, p.plate_x, p.plate_y, 0, WHITE);

    const int32_t machine = w.slot.character;
    // Team, confirm, countdown and ready modes show the preview, but only for a machine 0 to 8. A
    // random choice (9) or a negative value falls through to the description window, which the
    // roster uses too. Menu and watch modes draw neither.
    if (w.mode > SELECTWIN_ROSTER && machine >= 0 && machine < SELECT_MACHINE_RANDOM && w.mode != SELECTWIN_WATCH) {
        const float r = p.preview_x + p.preview_side, b = p.preview_y + p.preview_side;
        draw_window_frame(scene, p.preview_x, p.preview_y, r, b);
        // The turn is kept in the scene and advanced here, so in the countdown it moves once per
        // call: drawing the details twice in a frame would turn it twice as fast.
        scene.preview_camera[1] = select_preview_turn(scene.preview_camera[1], w.mode, scene.frames_in_state);
        draw_preview_model(scene, w.slot.colour);
        if (scene.preview_target.texture) preview_quad(device, scene.preview_target.texture, p.preview_x, p.preview_y, r, b);
    } else if (w.mode != SELECTWIN_MENU && w.mode != SELECTWIN_WATCH) {
        draw_window_frame(scene, p.text_left, p.text_top, p.text_right, p.text_bottom);
        draw_text_in_rect(scene.font_large, w.description, static_cast<int>(p.text_left) + 8,
                          static_cast<int>(p.text_top) + 16, static_cast<int>(p.text_right) + 32,
                          static_cast<int>(p.text_bottom));
    }
}

void draw_select_window(const _SELECTWINDOW& w, qv::gfx::Device* device, int32_t blink_phase, int32_t roster_length,
                        float cx, float cy) {
    const Texture_holder* sys = w.system_textures;
    const float cursor = static_cast<float>(w.cursor);
    const Select_layout l = select_layout(static_cast<int32_t>(cx), static_cast<int32_t>(cy));
    // The panels' left and top edges where they stand on this screen.
    const float menu_x = cx + 128.0f + static_cast<float>(l.menu_dx), menu_y = cy - 80.0f + static_cast<float>(l.menu_dy);
    const float choice_x = cx + 208.0f + static_cast<float>(l.choice_dx);
    // The button is drawn from the rectangle the hit test uses, so the picture and the clickable
    // area move together.
    const Select_rect back = select_back_rect(w, static_cast<int32_t>(cx), static_cast<int32_t>(cy));
    const float back_x = static_cast<float>(back.left), back_y = static_cast<float>(back.top);
    switch (w.mode) {
    case SELECTWIN_MENU:
        // All three entries are drawn grey as one block, then the current one again over it in
        // white. Cursor 2 lands 128 lower and reads v 0.75 to 0.875; the cursor must stay in 0..2
        // or the row would come from beyond the menu's part of the sheet.
        image(device, sys, TEX_ITEMS, menu_x, menu_y, 256.0f, 192.0f, 0.0f, 0.5f, 0.5f, 0.875f, GREY_FLAGS,
              GREY);
        image(device, sys, TEX_ITEMS, menu_x, menu_y + 64.0f * cursor, 256.0f, 64.0f, 0.0f,
              0.5f + cursor / 8.0f, 0.5f, 0.625f + cursor / 8.0f);
        markers(device, sys, blink_phase, menu_x, menu_y + 64.0f * cursor);
        break;
    case SELECTWIN_ROSTER:
        for (int32_t k = 0; k < roster_length && k < SELECT_ROSTER_CELLS; ++k) {
            const Select_rect r = select_cell_rect(k, static_cast<int32_t>(cx), static_cast<int32_t>(cy));
            const bool lit = k == w.cursor && w.back_hover == 0;
            machine_row(device, sys, false, select_cell_machine(k, roster_length), static_cast<float>(r.left),
                        static_cast<float>(r.top), 0, lit ? WHITE : GREY);
            if (lit) markers(device, sys, blink_phase, static_cast<float>(r.left), static_cast<float>(r.top));
        }
        break;
    case SELECTWIN_TEAM:
        image(device, sys, TEX_ROSTER_B, choice_x, cy - 96.0f, 256.0f, 128.0f, 0.5f, 0.5f, 1.0f, 0.75f, GREY_FLAGS,
              GREY);
        // With the pointer on the back button both teams stay grey and the button is lit instead.
        if (w.back_hover == 0) {
            image(device, sys, TEX_ROSTER_B, choice_x, cy - 96.0f + 64.0f * cursor, 256.0f, 64.0f, 0.5f,
                  0.5f + cursor / 8.0f, 1.0f, 0.625f + cursor / 8.0f);
            markers(device, sys, blink_phase, choice_x, cy - 96.0f + 64.0f * cursor);
        }
        break;
    case SELECTWIN_CONFIRM:
    case SELECTWIN_WATCH:
        // The watch panel is just the lower row of the confirm panel, same place and same image.
        // The lit row below is shared by both modes, so in watch mode the cursor has to be 1 to
        // cover it: cy - 96 + 64 gives cy - 32, and v 0.625 + 0.125 gives 0.75.
        if (w.mode == SELECTWIN_CONFIRM)
            image(device, sys, TEX_ITEMS, choice_x, cy - 96.0f, 256.0f, 128.0f, 0.5f, 0.625f, 1.0f, 0.875f,
                  GREY_FLAGS, GREY);
        else
            image(device, sys, TEX_ITEMS, choice_x, cy - 32.0f, 256.0f, 64.0f, 0.5f, 0.75f, 1.0f, 0.875f,
                  GREY_FLAGS, GREY);
        image(device, sys, TEX_ITEMS, choice_x, cy - 96.0f + 64.0f * cursor, 256.0f, 64.0f, 0.5f,
              0.625f + cursor / 8.0f, 1.0f, 0.75f + cursor / 8.0f);
        markers(device, sys, blink_phase, choice_x, cy - 96.0f + 64.0f * cursor);
        break;
    // Countdown and ready have no items to choose, so nothing is drawn on the right.
    default:
        break;
    }
    if (w.mode == SELECTWIN_ROSTER || w.mode == SELECTWIN_TEAM) {
        const bool lit = w.back_hover != 0;
        // The confirm and watch panels use this same image for their lower row. Here the button is
        // drawn once, so being lit changes just its diffuse colour.
        image(device, sys, TEX_ITEMS, back_x, back_y, 256.0f, 64.0f, 0.5f, 0.75f, 1.0f, 0.875f, GREY_FLAGS,
              lit ? WHITE : GREY);
        if (lit) markers(device, sys, blink_phase, back_x, back_y);
    }
}
