/*
 * Runs the single-player selection from input to the next scene. Each update hands the pointer and
 * a freshly built context to the select window and acts on the code it returns: a changed slot
 * reloads the preview, a confirmation also plays the machine's voice, and the end of the countdown
 * or backing out fades to the battle or the title. Drawing works from the same window record.
 */
#include "client/screens/chara_select.h"

#include "client/battle/battle_panels.h"
#include "client/shell/client_sound.h"
#include "client/scene/scene.h"
#include "client/ui/ui_common.h"
#include "client/ui/ui_pointer.h"
#include "game/core/random_source.h"
#include "game/core/sound_output.h"

#include <algorithm>

namespace {

constexpr const char* STAND_MOTIONS[3] = {"stand_A", "stand_B", "stand_C"};
// The random choice of the single-player selection is drawn among the first five machines.
constexpr int32_t RANDOM_MACHINES = 5;

} // namespace

const char* preview_stand_motion(int32_t type) {
    return type >= 0 && type < 3 ? STAND_MOTIONS[type] : STAND_MOTIONS[0];
}

// The context borrows rather than copies: variant_counts must hold nine entries and outlive it, as
// must the scene that the effect callback and usechara refer to.
Select_context chara_select_context(Game_Scene& s, uint8_t* variant_counts) {
    Select_context c;
    const Ui_centre centre = ui_centre(s);
    c.cx = static_cast<int32_t>(centre.cx);
    c.cy = static_cast<int32_t>(centre.cy);
    c.save_flags = s.save_records.save_flags;
    c.usechara = s.net_rule.game_usechara;
    c.team_game = 0;
    for (int32_t m = 0; m < SELECT_MACHINES; ++m) variant_counts[m] = s.match.resources.roster.variant_count(m);
    c.variant_counts = variant_counts;
    c.effect = [&s](int32_t id, float fixed_volume) {
        if (fixed_volume < 0.0f) {
            ui_sound(s, id);
        } else if (s.host.se_enabled && *s.host.se_enabled) {
            sound_output().play_effect_ui(id, fixed_volume);
        }
    };
    return c;
}

void resolve_random_machine(_PLAYERSLOT& slot, const uint8_t* variant_counts) {
    int32_t loaded[RANDOM_MACHINES];
    int32_t count = 0;
    // Machines without variants are left out of the draw: with counts 1, 0, 2, 0, 1 the list is 0,
    // 2, 4 and an index of 1 picks machine 2. If none of the five is loaded, the pick falls back
    // to all five.
    for (int32_t m = 0; m < RANDOM_MACHINES; ++m)
        if (!variant_counts || variant_counts[m] > 0) loaded[count++] = m;
    slot.character = count > 0 ? loaded[random_below(count)] : random_below(RANDOM_MACHINES);
    slot.type = 0;
    slot.colour = 0;
    slot.team = 0;
}

bool Game_Scene::update_chara_select(const _INPUTDATA& in) {
    sound_output().bgm_select_track(0);
    ui_cursor_clamp(*this, in.view_x, in.view_y);
    uint8_t variant_counts[SELECT_MACHINES];
    const Select_context context = chara_select_context(*this, variant_counts);
    const int8_t result = select_window_update(select_window, in, cursor_x, cursor_y, direction_hold == 1, context);
    _PLAYERSLOT& slot = select_window.slot;
    // Resolved before the check below, so the drawn machine passes the 0 to 8 range and its
    // preview loads. A random choice still at 9 loads no preview and plays no voice when
    // confirmed.
    if (result == 2 && slot.character == SELECT_MACHINE_RANDOM) resolve_random_machine(slot, variant_counts);
    if (result >= 1 && result <= 4 && slot.character >= 0 && slot.character < SELECT_MACHINE_RANDOM) {
        if (result == 4) {
            const cv_cfg* voices = match.resources.roster.voices(slot.character, slot.type);
            if (voices && host.voices) voices->play_key_voice(SELECT_VOICE_KEY, *host.voices);
        }
        load_preview_model(slot.character, preview_stand_motion(slot.type));
    }
    if (result == 2 && fade_to(SCENE_SOLO_BATTLE)) start_loader();
    if (result == -1 && fade_to(SCENE_TITLE)) start_loader();
    return true;
}

void draw_selection_panels(Game_Scene& s, float cx, float cy, bool with_details) {
    draw_select_info_panel(s, cx, cy, with_details);
    // Ten frames a phase, sixty a cycle: frame 135 leaves 15, which is phase 1.
    const int32_t blink_phase = static_cast<int32_t>((s.frames_in_state % 60) / 10);
    draw_select_window(s.select_window, s.device, blink_phase, select_roster_length(s.save_records.save_flags), cx,
                       cy);
}

bool draw_chara_select_screen(Game_Scene& s, float cx, float cy) {
    draw_selection_panels(s, cx, cy);
    // The name line's window keeps below the title bar (64 high) on a short screen.
    draw_trial_name_line(s, s.select_window.slot.character, s.select_window.slot.type, cx - 320.0f,
                         std::max(cy - 256.0f, 72.0f));
    draw_bgm_notice(s, false, static_cast<int32_t>(cx), s.host.screen_height);
    return true;
}
