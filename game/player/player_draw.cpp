// A machine's world matrix and, on the client's drawn frames, its model item: tinted
// by guard and item state, hidden or faded by the vanishing guard, blinking during
// respawn protection, at the model level its distance from the camera calls for.
#include "game/draw/draw_list.h"
#include "game/player/player_data.h"
#include "game/player/player_local.h"
#include "game/player/player_motion.h"

namespace {

constexpr uint32_t WHITE = 0xFFFFFFFFu;
// The vanishing guard hides the machine while its share (ten-thousandths) lies in
// this band and fades it out above and in below.
constexpr int32_t VANISH_HIDDEN_LOW = 833;
constexpr int32_t VANISH_HIDDEN_HIGH = 9167;
constexpr float VANISH_FADE_STEP = 3.27f;   // share per alpha step: 833 share is a full fade

// Alpha byte of the vanishing guard's edges, or -1 inside the hidden band. It falls
// from 255 to 0 as the share runs from 10000 down to 9167, and rises from 0 back to
// 255 as it runs from 833 down to 0.
int32_t vanish_alpha(int32_t share) {
    if (share > VANISH_HIDDEN_HIGH) {
        const int32_t a = player_local::trunc_to_int(static_cast<float>(share - VANISH_HIDDEN_HIGH) / VANISH_FADE_STEP);
        return a < 0 ? 0 : a > 255 ? 255 : a;
    }
    if (share <= VANISH_HIDDEN_LOW) {
        const int32_t a = 255 - player_local::trunc_to_int(static_cast<float>(share) / VANISH_FADE_STEP);
        return a < 0 ? 0 : a > 255 ? 255 : a;
    }
    return -1;
}

} // namespace

uint32_t player_tint_colour(const _PLAYERDATA& player) {
    if (player.match.guard_state == 1) return player.action.guard_ratio < 9545 ? 0xFFFFA040u : WHITE;
    switch (player.match.status_bits & 0x70) {
    case 0x10: return 0xFFFFFF00u;
    case 0x20: return 0xFF00FF00u;
    case 0x30: return 0xFFFF0000u;
    case 0x40: return 0xFF0000FFu;
    case 0x50: return 0xFFFF00FFu;
    default: return WHITE;
    }
}

void _PLAYERDATA::draw(Matrix4& out, _DRAWLIST* list, bool viewed, int32_t camera_mode,
                       float camera_distance) const {
    body_yaw_matrix(out);
    if (!list) return;
    const Matrix4 placed = matrix_multiply(out, matrix_translation(position.x, position.y, position.z));
    uint32_t colour = player_tint_colour(*this);
    // Seen from inside the machine (its own near cameras) the scope mode hides it.
    if (match.guard_state == 3 && viewed && camera_mode < 2) return;
    if (match.guard_state == 2) {
        const int32_t alpha = vanish_alpha(action.guard_ratio);
        if (alpha < 0) return;
        colour = (static_cast<uint32_t>(alpha) << 24) | (colour & 0x00FFFFFFu);
    }
    if (attack.protection != 0 && attack.protection % 4 >= 2) return;   // the respawn blink

    _DRAWITEM item;
    const auto model_index = static_cast<int8_t>(character);
    if (camera_distance > 800.0f)
        fill_model_draw_item(item, model_index, 2, model_pose, position, placed, colour);
    else if (camera_distance > 400.0f)
        fill_model_draw_item(item, model_index, 1, model_pose, position, placed, colour);
    else
        fill_model_draw_item_first_variant(item, model_index, model_pose, position, placed, colour);
    list->add(item);
}
