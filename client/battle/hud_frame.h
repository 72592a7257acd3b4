#pragma once
// What one HUD draw works with: the screen, the scale, the match world, the watched
// machine, the view and the match's overlay textures as sprite holders. Internal to
// the battle drawing (client/battle).
#include "client/shell/model_device.h"
#include "client/shell/render_device.h"
#include "data/math/matrix.h"
#include "game/match/match.h"
#include "game/player/player_data.h"

#include <array>
#include <cstdint>

namespace qv::gfx {
class Device;
class Font;
} // namespace qv::gfx

// Overlay texture slots of the match world.
enum Hud_texture : int {
    HUD_TAG0 = 0,      // plates, reticle, radar, markers, lock-on
    HUD_TAG1 = 1,      // time digits
    HUD_TAG2 = 2,      // score, armour and count digits, lives
    HUD_TAG6 = 6,      // weapon icons 0..31
    HUD_TAG8 = 8,      // digits of the second team
    HUD_TAG10 = 10,    // scope image
    HUD_TAG11 = 11,    // weapon icons from 32
    HUD_TAG12 = 12,    // digits of the first team
    HUD_SLOWED = 13,   // the slowed-state overlay
    HUD_LABELS = 14,   // gauge labels
};

struct Hud_frame {
    qv::gfx::Device* device = nullptr;
    qv::gfx::Font* font = nullptr;
    float W = 0, H = 0, cx = 0, cy = 0, s = 1;
    const _MATCH* match = nullptr;
    _PLAYERDATA* player = nullptr;
    Matrix4 view;
    uint8_t score_flag = 1;
    std::array<Texture_holder, OVERLAY_TEXTURES> tex;
    const Texture_holder* player_icons = nullptr;     // 10 slots
    const Texture_holder* system_textures = nullptr;  // 13 slots

    const Texture_holder& hud(int slot) const { return tex[static_cast<size_t>(slot)]; }
};

// Holders over the match world's overlay textures, each named by its file.
void hud_textures_of(const _MATCH& match, std::array<Texture_holder, OVERLAY_TEXTURES>& out);

// A sprite filling the screen rectangle (left, top)-(right, bottom) with the texture
// rectangle (u0, v0)-(u1, v1); flags are the sprite blend flags, colours opaque white.
void hud_sprite(const Hud_frame& f, const Texture_holder& holder, float left, float top, float right, float bottom,
                float u0, float v0, float u1, float v1, uint32_t flags = 0);

// The targeting graphics: reticle and radar frame, lock alerts, hit-direction arrows,
// the seen targets with their radar icons, markers and lock-on, and the scope.
void hud_draw_reticle_and_radar(const Hud_frame& f);
void hud_draw_lock_alerts(const Hud_frame& f);
void hud_draw_hit_arrows(const Hud_frame& f);
void hud_draw_seen_targets(const Hud_frame& f);
void hud_draw_scope(const Hud_frame& f);
