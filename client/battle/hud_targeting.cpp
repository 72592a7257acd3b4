// The HUD's targeting graphics: the reticle and the radar frame, the arrow fans of
// lock alerts and hits, every seen target's radar icon, marker, name and armour bar,
// the lock-on ring and brackets, and the scope view.
#include "client/battle/hud_frame.h"
#include "client/shell/text_draw.h"
#include "game/player/player_view.h"
#include "game/records/game_type.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr float DEG_TO_RAD = 0.01745328f;

// Three arrows pointing away from the screen centre toward direction d (degrees,
// world yaw); n steps them in over a 30-frame cycle.
void arrow_fan(const Hud_frame& f, float d, int32_t n, uint32_t colour) {
    // Screen y grows downward, so the 90 degree offset turns "straight ahead" into "up": with d
    // equal to the player's yaw, a is -90 degrees, c is 0 and sn is -1, which places the fan above
    // the centre.
    const float a = (d - 90.0f - f.player->yaw) * DEG_TO_RAD;
    const float c = static_cast<float>(std::cos(static_cast<double>(a)));
    const float sn = static_cast<float>(std::sin(static_cast<double>(a)));
    // k runs 0 to 5, and arrow j shows while k is j to j + 2. The outermost arrow (j = 0)
    // therefore lights first; all three show at k = 2, only the innermost at k = 4, and none at k
    // = 5, which gives the gap before the cycle repeats.
    const int32_t k = (n % 30) / 5;
    const float s = f.s;
    const float local[3][2] = {{-16.0f * s, 64.0f * s}, {16.0f * s, 0.0f}, {-16.0f * s, -64.0f * s}};
    const float radii[3] = {240.0f * s, 216.0f * s, 192.0f * s};
    for (int j = 0; j < 3; ++j) {
        if (!(j <= k && k <= j + 2)) continue;
        const float ox = f.cx + radii[j] * c, oy = f.cy + radii[j] * sn;
        float pts[3][2];
        // Rotates the local triangle by the same angle that placed it. Its tip lies on local +x,
        // so it points outward along the radius.
        for (int i = 0; i < 3; ++i) {
            pts[i][0] = ox + (local[i][0] * c - local[i][1] * sn);
            pts[i][1] = oy + (local[i][0] * sn + local[i][1] * c);
        }
        fill_triangle(f.device, pts[0][0], pts[0][1], pts[1][0], pts[1][1], pts[2][0], pts[2][1], colour);
    }
}

// Colouring by team holds in a free or network team battle; otherwise by side.
bool coloured_by_team(const _MATCH& m) { return m.mode == 0 && game_type_team(m.game_type); }

// True for three of every six successive radio values (3, 4, 5, then 9, 10, 11), so the icon
// blinks; a radio of 0 never flashes.
bool calling_flash(const Seen_target_info& t) { return t.radio % 6 >= 3; }

// A cell's left edge, vertical extent and blend flags in the tag0 texture. The width is left to
// the user: radar_icon adds 0.03125, the marker 0.125.
struct Cell {
    float u, v0, v1;
    uint32_t flags;
};

// Under team colouring the cell follows the target's team number, whichever side the player is on.
// Otherwise it follows ally or enemy, and the minor bit changes enemies only.
Cell radar_cell(const Hud_frame& f, const Seen_target_info& t) {
    const bool minor = (t.flag_word & 0x10) != 0;
    const bool ally = t.team == f.player->match.team;
    if (coloured_by_team(*f.match)) {
        if (ally && calling_flash(t)) return {0.6875f, 0.90625f, 0.9375f, SPRITE_ADD_DIFFUSE};
        if (t.team == 0) return minor ? Cell{0.71875f, 0.90625f, 0.9375f, 0} : Cell{0.71875f, 0.875f, 0.90625f, 0};
        return minor ? Cell{0.6875f, 0.875f, 0.90625f, 0} : Cell{0.6875f, 0.90625f, 0.9375f, 0};
    }
    if (!ally) return minor ? Cell{0.71875f, 0.90625f, 0.9375f, 0} : Cell{0.71875f, 0.875f, 0.90625f, 0};
    return {0.6875f, 0.90625f, 0.9375f, calling_flash(t) ? SPRITE_ADD_DIFFUSE : 0u};
}

Cell marker_cell(const Hud_frame& f, const Seen_target_info& t) {
    const bool minor = (t.flag_word & 0x10) != 0;
    const bool ally = t.team == f.player->match.team;
    if (coloured_by_team(*f.match)) {
        if (ally && calling_flash(t)) return {0.25f, 0.0f, 0.125f, SPRITE_ADD_DIFFUSE};
        // Team 0 gives u = 0.125, or 0.25 when minor; team 1 gives 0.25, or 0.375 when minor.
        const float team = static_cast<float>(t.team) / 8.0f;
        return {(minor ? 0.25f : 0.125f) + team, 0.0f, 0.125f, 0};
    }
    if (!ally) return {minor ? 0.375f : 0.125f, 0.0f, 0.125f, 0};
    return {0.25f, 0.0f, 0.125f, calling_flash(t) ? SPRITE_ADD_DIFFUSE : 0u};
}

// The lock range, or 0 when the data gives none that can scale the radar.
float lock_range(const _PLAYERDATA& p) {
    // Zero, negative, infinite and NaN lengths all become 0, the one value that radar_icon and
    // lock_graphics test before dividing by the range.
    const float l = p.status.lockon_length;
    return std::isfinite(l) && l > 0.0f ? l : 0.0f;
}

// v is in view space: x to the right, z ahead. A target at exactly the lock range lands 100 pixels
// from the radar centre (W - 144, 144), the same centre the radar frame is drawn around. Farther
// targets are not clamped.
void radar_icon(const Hud_frame& f, const Seen_target_info& t, Vec4 v, float range) {
    if (range == 0.0f) return;   // no range to map onto the radar
    const float px = f.W - 144.0f + v.x * 100.0f / range;
    const float py = 144.0f - v.z * 100.0f / range;
    const float height = std::fabs(v.y);
    // Height difference picks one of three columns, each 0.0625 further left: up to 400 units, up
    // to 800, and beyond. The sign is shown separately, by the flip below.
    const int level = height > 800.0f ? 2 : height > 400.0f ? 1 : 0;
    Cell c = radar_cell(f, t);
    const float u = c.u - static_cast<float>(level) * 0.0625f;
    float v0 = c.v0, v1 = c.v1;
    if (v.y > 400.0f) std::swap(v0, v1);   // above: upside down
    hud_sprite(f, f.hud(HUD_TAG0), px - 8.0f, py - 8.0f, px + 8.0f, py + 8.0f, u, v0, u + 0.03125f, v1, c.flags);
}

// Draws only for the one opposing target in the cone that the lock concerns: the candidate while
// lock_state is 0, the lock target afterwards. The ring appears in both cases, the brackets only
// once the state is non-zero.
void lock_graphics(const Hud_frame& f, const Seen_target_info& t, float sx, float sy, float vz, float range) {
    const _PLAYERDATA& p = *f.player;
    if (t.team == p.match.team || !t.in_cone) return;
    const uint8_t id = static_cast<uint8_t>(t.id);
    const int32_t state = p.lock.lock_state;
    // Shrinks with distance: 1.5 close up, 0.75 at half the range, 0 at the full range.
    if (state == 0 ? p.lock.candidate != id : p.lock.lock_target != id) return;
    // Without a lock range the graphics have no size.
    const float size = range > 0.0f ? 1.5f - (vz / range) * 1.5f : 0.0f;
    const bool close = p.lock.in_close != 0;
    if (state != 0) {
        // The brackets close in as the state advances through each block of 30: 96, 80, then 64
        // pixels from the target, times size.
        const int32_t phase = state % 30;
        const float d = (phase < 10 ? 96.0f : phase < 20 ? 80.0f : 64.0f) * size;
        const float u0 = close ? 0.875f : 0.75f, u1 = u0 + 0.125f;
        const float hw = 40.0f * size, hh = 80.0f * size;
        hud_sprite(f, f.hud(HUD_TAG0), sx - d - hw, sy - hh, sx - d + hw, sy + hh, u0, 0.1875f, u1, 0.4375f);
        // Swapped u coordinates mirror the left bracket.
        hud_sprite(f, f.hud(HUD_TAG0), sx + d - hw, sy - hh, sx + d + hw, sy + hh, u1, 0.1875f, u0, 0.4375f);
    }
    const float r = 64.0f * size;
    const float u = close ? 0.25f : 0.0f;
    hud_sprite(f, f.hud(HUD_TAG0), sx - r, sy - r, sx + r, sy + r, u, 0.125f, u + 0.25f, 0.375f);
}

} // namespace

// The reticle pieces scale with s around the screen centre, while the radar frame keeps a fixed
// pixel size, as radar_icon does. Right halves are the left halves with u reversed.
void hud_draw_reticle_and_radar(const Hud_frame& f) {
    const float cx = f.cx, cy = f.cy, s = f.s, W = f.W;
    const Texture_holder& t = f.hud(HUD_TAG0);
    hud_sprite(f, t, cx - 192 * s, cy - 256 * s, cx, cy - 192 * s, 0.625f, 0.0f, 1.0f, 0.125f);
    hud_sprite(f, t, cx, cy - 256 * s, cx + 192 * s, cy - 192 * s, 1.0f, 0.0f, 0.625f, 0.125f);
    hud_sprite(f, t, cx - 256 * s, cy - 192 * s, cx - 128 * s, cy + 192 * s, 0.5f, 0.125f, 0.75f, 0.875f);
    hud_sprite(f, t, cx + 128 * s, cy - 192 * s, cx + 256 * s, cy + 192 * s, 0.75f, 0.125f, 0.5f, 0.875f);
    hud_sprite(f, t, cx - 32 * s, cy - 32 * s, cx + 32 * s, cy + 32 * s, 0.0f, 0.0f, 0.125f, 0.125f);
    hud_sprite(f, t, W - 272.0f, 16.0f, W - 144.0f, 272.0f, 0.75f, 0.4375f, 1.0f, 0.9375f);
    hud_sprite(f, t, W - 144.0f, 16.0f, W - 16.0f, 272.0f, 1.0f, 0.4375f, 0.75f, 0.9375f);
}

void hud_draw_lock_alerts(const Hud_frame& f) {
    for (const Threat_marker& m : f.player->threat_markers) {
        // Read as a signed byte, so stored values from 128 up count as negative and draw nothing.
        const int8_t counter = static_cast<int8_t>(m.counter);
        if (counter <= 0) continue;
        const uint32_t colour = m.kind == 1 ? 0xC0FFAA2Fu : m.kind == 2 ? 0xC02FFFAAu : 0xC0FFFF2Fu;
        arrow_fan(f, m.yaw, counter, colour);
    }
}

void hud_draw_hit_arrows(const Hud_frame& f) {
    const uint32_t flash = static_cast<uint32_t>(f.player->match.hit_flash) & 0xFFu;
    // The low six bits are the running count and the top two mark a flash that is not a hit; only
    // a hit has a direction to show.
    if ((flash & 0x3F) == 0 || (flash & 0xC0) != 0) return;
    arrow_fan(f, f.player->match.hit_yaw, static_cast<int32_t>(flash), 0xC0FF0000u);
}

void hud_draw_seen_targets(const Hud_frame& f) {
    _PLAYERDATA& p = *f.player;
    const bool scoped = p.match.guard_state == 3;
    const float range = lock_range(p);
    Seen_target_info t;
    // The first call passes 0 and every later one 1, so the walk starts afresh on each draw.
    for (int32_t call = 0; p.next_seen_target(call, t); call = 1) {
        const Vec4 v = vec3_transform(Vec3{t.x, t.y, t.z}, f.view);
        // Comes before the depth test so that targets behind the player still reach the radar. The
        // scope view has no radar frame, hence no icons.
        if (!scoped) radar_icon(f, t, v, range);
        // Also keeps the division by v.z below away from zero, and the negated test rejects NaN.
        if (!(v.z > 0.0f) || t.id == p.id) continue;
        // Perspective scale in pixels per world unit. At depth 600 a 10-unit offset covers 10
        // pixels, or about 33 through the scope, before f.s is applied.
        const float k = (scoped ? 2000.0f : 600.0f) / v.z;
        const float sx = f.cx + k * v.x * f.s, sy = f.cy - k * v.y * f.s;
        // Head height in pixels; marker, name and bar are stacked upward from there at a fixed
        // size.
        const float m = k * t.hit_head * f.s;
        const Cell c = marker_cell(f, t);
        hud_sprite(f, f.hud(HUD_TAG0), sx - 16.0f, sy - m - 32.0f, sx + 16.0f, sy - m, c.u, c.v0, c.u + 0.125f, c.v1,
                   c.flags);
        draw_text(f.font, t.name, static_cast<int>(sx + 24.0f), static_cast<int>(sy - m - 40.0f));
        // Four armour points per pixel: armour 200 with a trail of 240 gives 50 yellow pixels
        // followed by 10 red ones.
        const float g = static_cast<float>(t.armour), g2 = static_cast<float>(t.armour_trail);
        fill_rect(f.device, 0xC0FF0000u, sx + 24.0f + g / 4.0f, sy - m - 16.0f, sx + 24.0f + g2 / 4.0f, sy - m - 6.0f);
        fill_rect(f.device, 0xC0FFFF00u, sx + 24.0f, sy - m - 16.0f, sx + 24.0f + g / 4.0f, sy - m - 6.0f);
        lock_graphics(f, t, sx, sy, v.z, range);
    }
}

void hud_draw_scope(const Hud_frame& f) {
    const float cx = f.cx, cy = f.cy, s = f.s, W = f.W, H = f.H;
    const float l = cx - 256 * s, r = cx + 256 * s, t = cy - 256 * s, b = cy + 256 * s;
    hud_sprite(f, f.hud(HUD_TAG10), l, t, r, b, 0.0f, 0.0f, 1.0f, 1.0f);
    // Opaque black around the square scope image. draw_hud calls this after the seen targets, so
    // markers and names falling outside the square are painted over.
    fill_rect(f.device, 0xFF000000u, -10.0f, -10.0f, l, H + 10.0f);
    fill_rect(f.device, 0xFF000000u, r, -10.0f, W + 10.0f, H + 10.0f);
    fill_rect(f.device, 0xFF000000u, l, -10.0f, r, t);
    fill_rect(f.device, 0xFF000000u, l, b, r, H + 10.0f);
    const _PLAYERDATA& p = *f.player;
    if (p.attack.attack_frame > 0 && (p.match.motion & 0xFF00) == 0x600) {
        // The bar stands on cy + 240 * s and is 4 * (50 - n) * s tall, so it drains as
        // attack_frame rises: 100 * s at frame 25, nothing from frame 50 on. The cap keeps the top
        // edge from passing the bottom.
        const int32_t n = p.attack.attack_frame < 50 ? p.attack.attack_frame : 50;
        fill_rect(f.device, 0xFFFFFF00u, cx - 332 * s, cy + static_cast<float>(240 - 4 * (50 - n)) * s, cx - 300 * s,
                  cy + 240 * s);
    }
}
