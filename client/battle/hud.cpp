// The watched machine's HUD: full-screen effects, the gauges of boost, guard and
// status, armour, time, score, portrait and name plate, lives, the weapon panels and
// the team counters, with the targeting graphics at their place in the order.
#include "client/battle/hud_frame.h"
#include "client/battle/match_view.h"
#include "client/shell/text_draw.h"
#include "game/records/game_type.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr float INV_255 = 0.003921569f;

// The overlay files by slot: "tag0.png" .. "tag12.png", the shot texture, "tag13.png".
const char* const HUD_TEXTURE_FILES[OVERLAY_TEXTURES] = {
    "tag0.png", "tag1.png", "tag2.png",  "tag3.png",  "tag4.png",  "tag5.png",    "tag6.png", "tag7.png",
    "tag8.png", "tag9.png", "tag10.png", "tag11.png", "tag12.png", "shot063.png", "tag13.png"};

// A gauge's fill ratio held to 0..1: the data's energies and the simulation's ratios
// are not trusted to stay in range, and outside it the bar would run off its frame
// and its colour byte would spill into the next channel.
float clamp_ratio(float r) {
    if (!(r > 0.0f)) return 0.0f;   // also NaN
    return r > 1.0f ? 1.0f : r;
}

// Reads a ratio kept in ten-thousandths as the unsigned number it is stored as.
float ratio_of_ten_thousandths(int32_t value) {
    return static_cast<float>(static_cast<uint32_t>(value)) * 0.0001f;
}

void digits(const Hud_frame& f, const Texture_holder& t, const char* text, float advance, float size, float x, float y,
            uint32_t colour = 0xFFFFFFFFu, uint8_t bound = 0) {
    draw_digits(f.device, bound, t, text, advance, size, size, colour, x, y);
}

// One gauge: its frame, its label (when it has one) and the bar of ratio r.
struct Gauge_place {
    float frame_y;
    float label_x, label_y;
    float bar_top;                  // the bar runs 16 pixels down from here
    bool labelled;
    float u0, v0, u1, v1;           // the label's texture rectangle
};

void draw_gauge(const Hud_frame& f, const Gauge_place& g, float r) {
    hud_sprite(f, f.hud(HUD_TAG0), f.cx - 100.0f, g.frame_y, f.cx + 156.0f, g.frame_y + 64.0f, 0.0f, 0.375f, 0.5f,
               0.5f);
    if (g.labelled)
        hud_sprite(f, f.hud(HUD_LABELS), g.label_x, g.label_y, g.label_x + 128.0f, g.label_y + 32.0f, g.u0, g.v0,
                   g.u1, g.v1);
    r = clamp_ratio(r);
    const uint32_t colour = 0xC000FF00u | static_cast<uint32_t>(static_cast<int32_t>(r * 255.0f));
    fill_rect(f.device, colour, f.cx - 84.0f, g.bar_top, f.cx - 84.0f + r * 172.0f, g.bar_top + 16.0f);
}

bool shows_guard_gauge(uint8_t guard) { return guard == 1 || guard == 2 || guard == 4; }

void draw_boost_guard_status(const Hud_frame& f) {
    const _PLAYERDATA& p = *f.player;
    const float cx = f.cx, H = f.H;
    if (p.match.boost_energy != p.match.boost_max) {
        const float r = p.match.boost_max != 0
                            ? static_cast<float>(p.match.boost_energy) / static_cast<float>(p.match.boost_max)
                            : 0.0f;   // no boost at all: an empty bar
        draw_gauge(f, {H - 64.0f, cx - 100.0f, H - 32.0f, H - 50.0f, true, 0.0f, 0.375f, 0.5f, 0.5f}, r);
    }
    const uint8_t guard = p.match.guard_state;
    if (shows_guard_gauge(guard)) {
        const float v0 = guard == 1 ? 0.25f : guard == 2 ? 0.125f : 0.0f;
        const float label_x = guard == 4 ? cx - 128.0f : cx - 100.0f;
        draw_gauge(f, {H - 128.0f, label_x, H - 96.0f, H - 114.0f, true, 0.0f, v0, 0.5f, v0 + 0.125f},
                   ratio_of_ten_thousandths(p.action.guard_ratio));
    }
    const int32_t v = p.match.status_bits & 0x7F;
    if (v == 0) return;
    const float r = ratio_of_ten_thousandths(p.movement.status_ratio);
    if (v == 32) {
        draw_gauge(f, {H - 64.0f, cx - 100.0f, H - 32.0f, H - 50.0f, true, 0.5f, 0.0f, 1.0f, 0.125f}, r);
        return;
    }
    const float b = shows_guard_gauge(guard) ? H - 192.0f : H - 128.0f;
    float label_v = -1.0f;
    switch (v) {
    case 16: label_v = 0.125f; break;
    case 48: label_v = 0.25f; break;
    case 64: label_v = 0.375f; break;
    case 80: label_v = 0.5f; break;
    default: break;   // a status with no label of its own: frame and bar only
    }
    draw_gauge(f, {b, cx - 100.0f, b + 32.0f, b + 14.0f, label_v >= 0.0f, 0.5f, label_v, 1.0f, label_v + 0.125f},
               r);
}

// The weapon panels stacked upwards from the lower right: close, sub, main.
void draw_weapon_panels(const Hud_frame& f) {
    const _PLAYERDATA& p = *f.player;
    const _WEAPONDATA* order[3] = {&p.attack.close_weapon, &p.attack.sub_weapon, &p.attack.main_weapon};
    const float x = f.W - 128.0f;
    float y = f.H - 128.0f;
    for (const _WEAPONDATA* w : order) {
        if (w->name == 31) continue;   // no weapon in this place
        const uint32_t icon = static_cast<uint32_t>(w->name);
        const uint32_t n = icon & 31u;
        const float u = 0.25f * static_cast<float>(n % 4), v = 0.125f * static_cast<float>(n / 4);
        hud_sprite(f, f.hud(icon < 32 ? HUD_TAG6 : HUD_TAG11), x, y, x + 128.0f, y + 64.0f, u, v, u + 0.25f,
                   v + 0.125f);
        fill_rect(f.device, 0xFF404040u, x + 14.0f, y + 56.0f, x + 114.0f, y + 60.0f);
        fill_rect(f.device, 0xFFFFFFFFu, x + 14.0f, y + 56.0f, x + 14.0f + gauge_percent(*w), y + 60.0f);
        const Weapon_count c = weapon_count(*w);
        char text[32];
        const uint32_t colour = c.grey ? 0xFF808080u : 0xFFFFFFFFu;
        if (c.count >= 100) {
            std::snprintf(text, sizeof text, "%03u", c.count);
            digits(f, f.hud(HUD_TAG2), text, 24.0f, 32.0f, x + 40.0f, y + 32.0f, colour);
        } else {
            std::snprintf(text, sizeof text, "%02u", c.count);
            digits(f, f.hud(HUD_TAG2), text, 24.0f, 32.0f, x + 64.0f, y + 32.0f, colour);
        }
        y -= 50.0f;
    }
}

// A team's counter, 0 for a team the world has no counter for.
int32_t counter_of(const std::vector<int32_t>& counters, int32_t team) {
    if (team < 0 || static_cast<size_t>(team) >= counters.size()) return 0;
    return counters[static_cast<size_t>(team)];
}

void draw_team_counters(const Hud_frame& f) {
    const _MATCH& m = *f.match;
    const int32_t t = f.player->match.team;
    const int32_t o = t == 0 ? 1 : 0;
    float v0;
    int32_t team = t;
    bool other_team = false;
    if (m.mode >= 256 || m.game_type == 4 || m.game_type == 6) {
        v0 = 0.6875f;
    } else if (m.game_type == 0 || m.game_type == 2) {
        v0 = 0.8125f;
        other_team = true;
    } else if (m.game_type == 1) {
        v0 = 0.75f;
    } else if (m.game_type == 3) {
        v0 = 0.75f;
        team = 0;
    } else {
        return;   // a game type with no counters
    }
    int own_tex = HUD_TAG12, other_tex = HUD_TAG8;
    if (other_team && m.mode == 0 && t != 0) {
        own_tex = HUD_TAG8;
        other_tex = HUD_TAG12;
    }
    hud_sprite(f, f.hud(HUD_TAG0), 0.0f, f.H - 32.0f, 256.0f, f.H, 0.0f, v0, 0.5f, v0 + 0.0625f);
    char text[32];
    std::snprintf(text, sizeof text, "%02d", counter_of(m.team_scores, team));
    digits(f, f.hud(own_tex), text, 32.0f, 32.0f, 16.0f, f.H - 52.0f);
    std::snprintf(text, sizeof text, "/%02d", counter_of(m.goals, team));
    digits(f, f.hud(own_tex), text, 24.0f, 24.0f, 80.0f, f.H - 46.0f, 0xFFFFFFFFu, 1);
    if (other_team) {
        std::snprintf(text, sizeof text, "%02d", counter_of(m.team_scores, o));
        digits(f, f.hud(other_tex), text, 24.0f, 24.0f, 200.0f, f.H - 46.0f);
    }
}

} // namespace

void hud_textures_of(const _MATCH& match, std::array<Texture_holder, OVERLAY_TEXTURES>& out) {
    for (int i = 0; i < OVERLAY_TEXTURES; ++i) {
        out[static_cast<size_t>(i)].texture = texture_of(match.resources.overlays[i]);
        out[static_cast<size_t>(i)].name = HUD_TEXTURE_FILES[i];
    }
}

void hud_sprite(const Hud_frame& f, const Texture_holder& holder, float left, float top, float right, float bottom,
                float u0, float v0, float u1, float v1, uint32_t flags) {
    draw_sprite(f.device, holder, flags, 0.0f, left, top, right, bottom, u0, v0, u1, v1, 0.0f, 0.0f, 0.0f,
                0xFFFFFFFFu, 0xFFFFFFFFu, 0);
}

float gauge_percent(const _WEAPONDATA& w) {
    if (w.use_energy == 0 || w.energy == w.max_energy) return 100.0f;
    const uint32_t b = static_cast<uint32_t>(w.min_nam) * static_cast<uint32_t>(w.use_energy);
    if (b == 0) return 100.0f;   // a batch that costs nothing is always ready
    const uint32_t progress = static_cast<uint32_t>(w.energy) % b;
    return static_cast<float>(progress) * 100.0f / static_cast<float>(b);
}

Weapon_count weapon_count(const _WEAPONDATA& w) {
    if (w.flg == 0) return {0, false};   // close range: no shots to count
    if (w.min_nam == 0) return {static_cast<uint32_t>(w.shots), false};
    return {static_cast<uint32_t>(w.shots) / static_cast<uint32_t>(w.min_nam), w.shots < w.min_nam};
}

void draw_hud(_MATCH& match, qv::gfx::Device* device, _PLAYERDATA& p, uint8_t score_flag, float s, Matrix4 view,
              const Texture_holder* player_icons, const Texture_holder* system_textures, const Hud_screen& screen) {
    Hud_frame f;
    f.device = device;
    f.font = screen.font;
    f.W = static_cast<float>(screen.width);
    f.H = static_cast<float>(screen.height);
    f.cx = f.W * 0.5f;
    f.cy = f.H * 0.5f;
    f.s = s;
    f.match = &match;
    f.player = &p;
    f.view = view;
    f.score_flag = score_flag;
    f.player_icons = player_icons;
    f.system_textures = system_textures;
    hud_textures_of(match, f.tex);
    const float W = f.W, H = f.H;
    const uint8_t guard = p.match.guard_state;
    char text[32];

    // 1. The slowed state: the shot texture tiled over the screen, scrolling up.
    if (p.match.status_bits & 0x80) {
        const float y0 = -4.0f * static_cast<float>(p.frames % 64);
        for (float y = y0; y < H; y += 256.0f)
            for (float x = 0.0f; x < W; x += 256.0f)
                hud_sprite(f, f.hud(HUD_SLOWED), x, y, x + 256.0f, y + 256.0f, 0.0f, 0.0f, 1.0f, 1.0f,
                           SPRITE_ADDITIVE);
    }
    // 2. The hit flash: red for a hit, white for a pick-up.
    const uint32_t flash = static_cast<uint32_t>(p.match.hit_flash) & 0xFFu;
    if ((flash & 0x3F) > 30)
        fill_rect(device, (flash & 0xC0) ? 0x80FFFFFFu : 0x80FF0000u, -10.0f, -10.0f, W + 10.0f, H + 10.0f);
    // 3-4. The targeting graphics.
    if (p.match.display_state == 0 && match.spectator_mode < 2) {
        if (guard != 3) hud_draw_reticle_and_radar(f);
        hud_draw_lock_alerts(f);
        hud_draw_hit_arrows(f);
        hud_draw_seen_targets(f);
    }
    if (match.spectator_mode < 2 && guard == 3) hud_draw_scope(f);
    // 5. The lower-right plate.
    hud_sprite(f, f.hud(HUD_TAG0), W - 256.0f, H - 64.0f, W, H, 0.0f, 0.875f, 0.5f, 1.0f);
    // 6-8. Boost, guard and status gauges.
    draw_boost_guard_status(f);
    // 9. The armour bar, the trailing part in red.
    const float g = static_cast<float>(p.match.hp_gauge), g2 = static_cast<float>(p.match.hp_gauge_trail);
    const float right = W - 10.0f;
    fill_rect(device, 0xC0FF0000u, right - g2 * INV_255 * 236.0f, H - 26.0f, right - g * INV_255 * 236.0f, H - 10.0f);
    fill_rect(device, 0xC0FFFF00u, right - g * INV_255 * 236.0f, H - 26.0f, right, H - 10.0f);
    // 10. Time left in seconds.
    std::snprintf(text, sizeof text, "%03d", static_cast<int32_t>(static_cast<uint32_t>(match.time_counter) / 60u));
    digits(f, f.hud(HUD_TAG1), text, 32.0f, 32.0f, f.cx - 48.0f, 16.0f);
    // 11. The score.
    if (score_flag) {
        std::snprintf(text, sizeof text, "%08d", p.match.score);
        digits(f, f.hud(HUD_TAG2), text, 24.0f, 28.0f, 4.0f, 4.0f);
    }
    // 12. The machine's portrait, mirrored.
    if (p.character < 9 && player_icons)
        hud_sprite(f, player_icons[p.character], 0.0f, 32.0f, 256.0f, 128.0f, 1.0f, 0.0f, 0.0f, 0.375f);
    // 13. The team icon of a team game.
    if (match.mode == 0 && game_type_team(match.game_type)) {
        const float u = 0.125f + static_cast<float>(p.match.team) / 8.0f;
        hud_sprite(f, f.hud(HUD_TAG0), 32.0f, 32.0f, 96.0f, 96.0f, u, 0.0f, u + 0.125f, 0.125f);
    }
    // 14. The name plate and the name centred on it by its length.
    if (system_textures)
        hud_sprite(f, system_textures[8], 48.0f, 124.0f, 208.0f, 148.0f, 0.5f, 0.875f, 1.0f, 1.0f);
    const int32_t name_length = static_cast<int32_t>(strnlen(p.name, sizeof p.name));
    char name[sizeof p.name + 1] = {};
    std::memcpy(name, p.name, static_cast<size_t>(name_length));
    draw_text(screen.font, name, (32 - name_length) * 4, 128);
    // 15. The type emblem.
    if (p.character < 13 && system_textures) {
        const uint32_t c = p.variant;
        const float u = 0.5f + 0.25f * static_cast<float>(c % 2), v = 0.75f + 0.125f * static_cast<float>(c / 2);
        hud_sprite(f, system_textures[7], 144.0f, 112.0f, 208.0f, 144.0f, u, v, u + 0.25f, v + 0.125f);
    }
    // 16. Lives of a story run.
    if (match.mode >= 256) {
        std::snprintf(text, sizeof text, "%d", match.lives);
        digits(f, f.hud(HUD_TAG2), text, 0.0f, 48.0f, 208.0f, 80.0f);
        hud_sprite(f, f.hud(HUD_TAG2), 184.0f, 92.0f, 216.0f, 124.0f, 0.0f, 0.75f, 0.25f, 1.0f);
    }
    // 17. The armour number.
    std::snprintf(text, sizeof text, p.hp < 1000 ? "%03d" : "%d", p.hp);
    digits(f, f.hud(HUD_TAG2), text, 24.0f, 32.0f, W - 108.0f, H - 54.0f);
    // 18-19. Weapons and team counters.
    draw_weapon_panels(f);
    draw_team_counters(f);
}
