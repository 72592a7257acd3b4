#pragma once
// The battle on screen: the 3D match seen from the match camera (stage, posed
// machines, then shots, effects, weapon trails and shields from the sorted effect
// list) and, over it, the watched machine's HUD in screen pixels.
#include "client/shell/render_device.h"
#include "data/math/matrix.h"
#include "data/status/status_records.h"

#include <cstdint>

class Game_Scene;
struct _MATCH;
struct _PLAYERDATA;
namespace qv::gfx {
class Device;
class Font;
} // namespace qv::gfx

// The screen the HUD is laid out on and its font.
struct Hud_screen {
    int32_t width = 800;
    int32_t height = 600;
    qv::gfx::Font* font = nullptr;   // the 16-pixel font; null: no text drawn
};

// The view of the match camera (left-handed, row vectors): eye toward at, +y up. An
// eye on the look-at point looks down +z.
Matrix4 match_view_matrix(const _MATCH& match);

// The projection (half-height 0.5 while the watched machine is scoped in its own
// camera, else 1.5), the view, the stage and both draw lists, then the HUD of the
// watched machine unless nobody is watched or the phase shows none. Without a
// device or loaded models the 3D part is skipped; the HUD is still drawn.
// player_icons holds 10 holders, system_textures 13.
void draw_match_view(_MATCH& match, qv::gfx::Device* device, uint8_t score_flag, const Texture_holder* player_icons,
                     const Texture_holder* system_textures, const Hud_screen& screen);

// The HUD of one machine, in its fixed order. s is the 2D scale (height / 600).
void draw_hud(_MATCH& match, qv::gfx::Device* device, _PLAYERDATA& player, uint8_t score_flag, float s,
              Matrix4 view, const Texture_holder* player_icons, const Texture_holder* system_textures,
              const Hud_screen& screen);

// The reload gauge of a weapon, 0..100: full without an energy cost or at full
// energy, else how far the energy has come toward the next batch of min_nam shots.
// A batch of no energy (min_nam 0) shows full.
float gauge_percent(const _WEAPONDATA& weapon);

// The count shown under a weapon's gauge and whether it is shown in grey: 0 in white
// for a close-range weapon; otherwise the batches of min_nam shots left, grey below
// one batch. With min_nam 0 every shot counts as a batch.
struct Weapon_count {
    uint32_t count = 0;
    bool grey = false;
};
Weapon_count weapon_count(const _WEAPONDATA& weapon);

// The screen and font the scene's battle HUD and overlay are laid out with.
Hud_screen battle_hud_screen(const Game_Scene& scene);
// The battle states' match view with its HUD, the score hidden in the retry prompt.
// Nothing while the match world holds no battle.
void draw_battle_view(Game_Scene& scene);
// Plugs the battle states' sections (client/battle/battle_screens.cpp) into the
// scene's frame drawing. Called once at start.
void install_battle_screens();
