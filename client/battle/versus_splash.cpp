// The versus splash of a match's opening: the two sides face each other, team 0 in
// the lower row and every other team in the upper row, with portraits, the team
// bands and, while the sides are small, a name plate and type badge per machine.
#include "client/battle/battle_panels.h"
#include "client/battle/hud_frame.h"
#include "client/scene/scene.h"
#include "client/shell/text_draw.h"
#include "client/ui/ui_common.h"

#include <cstring>

namespace {

// The match textures that hold the splash's bands: rows 0 to 0.5 the two wide team
// strips, rows 0.625 to 0.875 the two team captions.
constexpr int VERSUS_STRIPS = 7;
constexpr int VERSUS_CAPTIONS = 7;

constexpr int PORTRAIT_MACHINES = 9;   // machines with a portrait

bool in_splash(const _PLAYERDATA* p) { return p && p->character < PORTRAIT_MACHINES; }

void sprite(qv::gfx::Device* device, const Texture_holder& holder, float x, float y, float left, float top, float right,
            float bottom, float u0, float v0, float u1, float v1) {
    draw_sprite(device, holder, 0, 0.0f, left, top, right, bottom, u0, v0, u1, v1, 0.0f, x, y, 0xFFFFFFFFu,
                0xFFFFFFFFu, 0);
}

// A strip of two 512-pixel halves around (x, y), the right half mirrored.
void strip(qv::gfx::Device* device, const Texture_holder& holder, float x, float y, float v0, float v1) {
    const float half = (v1 - v0) * 256.0f;   // rows drawn at the sheet's 512-pixel scale
    sprite(device, holder, x, y, -512.0f, -half, 0.0f, half, 0.0f, v0, 1.0f, v1);
    sprite(device, holder, x, y, 0.0f, -half, 512.0f, half, 1.0f, v0, 0.0f, v1);
}

} // namespace

void draw_versus_splash(Game_Scene& scene, float x, float y) {
    _MATCH& match = scene.match;
    qv::gfx::Device* device = ui_device(scene);
    const int32_t count = static_cast<int32_t>(match.player_table.size());
    int32_t lower = 0, upper = 0;
    for (int32_t i = 0; i < count; ++i) {
        const _PLAYERDATA* p = match.player(i);
        if (!in_splash(p)) continue;
        (p->match.team == 0 ? lower : upper) += 1;
    }
    const float c = 512.0f / static_cast<float>(lower + 1), e = 512.0f / static_cast<float>(upper + 1);

    // Portraits, the upper half of each machine's portrait, bottom edge centred on
    // its column: the upper row mirrored, facing the lower row.
    float lower_x = x - 144.0f + c, upper_x = x + 144.0f - e;
    for (int32_t i = count - 1; i >= 0; --i) {
        const _PLAYERDATA* p = match.player(i);
        if (!in_splash(p)) continue;
        const Texture_holder& portrait = scene.player_icons[p->character];
        if (p->match.team == 0) {
            sprite(device, portrait, lower_x, y + 268.0f, -256.0f, -256.0f, 256.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f);
            lower_x += c;
        } else {
            sprite(device, portrait, upper_x, y, -256.0f, -256.0f, 256.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f);
            upper_x -= e;
        }
    }

    // The team bands and their captions.
    std::array<Texture_holder, OVERLAY_TEXTURES> tex;
    hud_textures_of(match, tex);
    strip(device, tex[VERSUS_STRIPS], x + 112.0f, y + 280.0f, 0.0f, 0.25f);
    strip(device, tex[VERSUS_STRIPS], x - 112.0f, y + 12.0f, 0.25f, 0.5f);
    sprite(device, tex[VERSUS_CAPTIONS], x + 112.0f, y + 268.0f, -256.0f, -32.0f, 256.0f, 32.0f, 0.0f, 0.625f, 1.0f,
           0.75f);
    sprite(device, tex[VERSUS_CAPTIONS], x - 112.0f, y, -256.0f, -32.0f, 256.0f, 32.0f, 0.0f, 0.75f, 1.0f, 0.875f);

    // Name plates only while team 0 has fewer than six machines; with more than two,
    // every second plate of a row stands 32 pixels higher so that the names fit.
    const int32_t n = match.team_members.empty() ? 0 : match.team_members[0];
    if (n >= 6) return;
    lower_x = x - 144.0f + c;
    upper_x = x + 144.0f - e;
    int32_t lower_drawn = 0, upper_drawn = 0;
    for (int32_t i = count - 1; i >= 0; --i) {
        const _PLAYERDATA* p = match.player(i);
        if (!in_splash(p)) continue;
        const bool low = p->match.team == 0;
        const float px = low ? lower_x : upper_x;
        const int32_t place = low ? lower_drawn++ : upper_drawn++;
        float py = low ? y + 204.0f : y - 64.0f;
        if (n > 2 && place % 2 == 1) py -= 32.0f;
        sprite(device, scene.system_textures[8], px, py, -96.0f, -16.0f, 96.0f, 16.0f, 0.5f, 0.875f, 1.0f, 1.0f);
        const size_t length = strnlen(p->name, sizeof p->name);
        char name[sizeof p->name + 1] = {};
        std::memcpy(name, p->name, length);
        draw_text(scene.font_large, name, static_cast<int>(px) - 4 * static_cast<int>(length),
                  static_cast<int>(py) - 8);
        // The type badge (every machine with a portrait has one).
        const uint32_t t = p->variant;
        const float u = 0.5f + 0.25f * static_cast<float>(t % 2), v = 0.75f + 0.125f * static_cast<float>(t / 2);
        sprite(device, scene.system_textures[7], px, py - 64.0f, -32.0f, -16.0f, 32.0f, 16.0f, u, v, u + 0.25f,
               v + 0.125f);
        if (low)
            lower_x += c;
        else
            upper_x -= e;
    }
}
