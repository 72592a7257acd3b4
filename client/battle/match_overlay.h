#pragma once
// What the match phase means, drawn over the match view: banners that slide across
// the screen, the continue countdown, game over, the stage-clear score tally and
// the clear screens. Everything follows the phase and its frame counter; the
// overlay keeps no state of its own. draw_match_overlay itself is declared with the
// other battle panels (battle_panels.h).
#include <cstdint>

struct _MATCH;
struct _PLAYERDATA;
struct Texture_holder;
namespace qv::gfx {
class Device;
}

// How far a banner has slid t frames after its start frame on a screen of width W:
// a fast entry over 5 frames to the centre, a slow drift of a tenth of the width
// until frame 85, then a fast exit to the right that never stops.
float banner_slide(int64_t t, float W);

// One banner sprite of a match texture holder: placed at (x - 256 + slide, y) with
// the corner offsets (left, top, right, bottom) and the texture rectangle
// (u0, v0)-(u1, v1). Nothing before the start frame.
void draw_sliding_banner(const _MATCH& match, qv::gfx::Device* device, const Texture_holder& holder, float W,
                         int64_t start_frame, float x, float y, float left, float top, float right, float bottom,
                         float u0, float v0, float u1, float v1);

// printf into a 1,024-byte buffer (always terminated, cut when longer).
void format_1024(char (&buffer)[1024], const char* format, ...) __attribute__((format(printf, 2, 3)));

// The stage-clear bonuses of a machine: time left in whole seconds x 100, 3,000 per
// kill beyond the deaths (never below 0), and 100,000 for a perfect round or 50,000
// for a round without a death.
struct Stage_tally {
    int64_t time_bonus = 0;
    int64_t point_bonus = 0;
    int64_t extra = 0;            // the perfect or no-miss bonus
    bool perfect = false;
    bool no_miss = false;
    int64_t total() const { return time_bonus + point_bonus + extra; }
};
Stage_tally stage_tally(const _MATCH& match, const _PLAYERDATA& player);
