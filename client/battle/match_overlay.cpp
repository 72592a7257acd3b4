// The match-phase overlay: round-start banners (with the stage number of a trial
// run or the chapter and stage of a story run), time up, win and loss banners, the
// continue countdown, game over, the stage-clear score tally and the clear screens.
// Banner sheets are the match's overlay textures 3, 4, 5 and 9, eight 512 x 64 rows
// each; the big digits are cells of sheet 3.
#include "client/battle/match_overlay.h"

#include "client/battle/battle_panels.h"
#include "client/battle/hud_frame.h"
#include "client/shell/text_draw.h"
#include "client/ui/ui_common.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

enum : int { SHEET_3 = 3, SHEET_4 = 4, SHEET_5 = 5, SHEET_9 = 9 };

constexpr float BANNER_H = 64.0f;
constexpr float DIGIT_W = 96.0f;

// One banner of a sheet: a row band (u0, v0)-(u1, v1) of the given width.
struct Band {
    int sheet;
    float u0, v0, u1, v1;
    float width;
};

// Row r of a sheet, full width (512 pixels).
constexpr Band row(int sheet, int r) {
    return {sheet, 0.0f, 0.125f * static_cast<float>(r), 1.0f, 0.125f * static_cast<float>(r + 1), 512.0f};
}

// What one overlay draw works with.
struct Overlay {
    const _MATCH& match;
    qv::gfx::Device* device;
    qv::gfx::Font* font;
    std::array<Texture_holder, OVERLAY_TEXTURES> tex;
    float W, H, cx, cy;

    const Texture_holder& sheet(int slot) const { return tex[static_cast<size_t>(slot)]; }

    void banner(const Band& b, int64_t start, float y, float x = 0.0f) const {
        draw_sliding_banner(match, device, sheet(b.sheet), W, start, x, y, 0.0f, 0.0f, b.width, BANNER_H, b.u0, b.v0,
                            b.u1, b.v1);
    }
    // A big digit 0..9 sliding in with the banners; a value outside has no cell and
    // is not drawn.
    void digit_banner(int32_t d, int64_t start, float x, float y) const {
        if (d < 0 || d > 9) return;
        const float u = 0.1875f * static_cast<float>(d % 5), v = 0.75f + 0.125f * static_cast<float>(d / 5);
        draw_sliding_banner(match, device, sheet(SHEET_3), W, start, x, y, 0.0f, 0.0f, DIGIT_W, BANNER_H, u, v,
                            u + 0.1875f, v + 0.125f);
    }
    // A sprite standing still with its top-left at (x, y).
    void still(const Band& b, float x, float y) const {
        draw_sprite(device, sheet(b.sheet), 0, 0.0f, 0.0f, 0.0f, b.width, BANNER_H, b.u0, b.v0, b.u1, b.v1, 0.0f, x,
                    y, 0xFFFFFFFFu, 0xFFFFFFFFu, 0);
    }
    void still_digit(int32_t d, float x, float y) const {
        if (d < 0 || d > 9) return;
        const float u = 0.1875f * static_cast<float>(d % 5), v = 0.75f + 0.125f * static_cast<float>(d / 5);
        draw_sprite(device, sheet(SHEET_3), 0, 0.0f, 0.0f, 0.0f, DIGIT_W, BANNER_H, u, v, u + 0.1875f, v + 0.125f,
                    0.0f, x, y, 0xFFFFFFFFu, 0xFFFFFFFFu, 0);
    }
    void dim() const { fill_rect(device, UI_DIM, -10.0f, -10.0f, W + 10.0f, H + 10.0f); }
    void text(const char* s, int x, int y) const { draw_text(font, s, x, y); }
};

// The two "ready, go" banners that close every round start.
void ready_go(const Overlay& o, int64_t ready_from, int64_t go_from) {
    o.banner(row(SHEET_3, 0), ready_from, o.cy - 156.0f);
    o.banner(row(SHEET_3, 1), go_from, o.cy - 92.0f);
}

void round_start(const Overlay& o) {
    const uint16_t mode = o.match.mode;
    if (mode == 0) {
        ready_go(o, 30, 90);
        return;
    }
    o.banner(row(SHEET_4, 1), 30, o.cy - 124.0f);
    if (mode < 10) {
        o.digit_banner(mode, 30, 320.0f, o.cy - 124.0f);
    } else {
        o.digit_banner(mode / 10, 30, 320.0f, o.cy - 124.0f);
        o.digit_banner(mode % 10, 30, 384.0f, o.cy - 124.0f);
    }
    ready_go(o, 120, 180);
}

void story_time_up(const Overlay& o) {
    o.banner(row(SHEET_9, 3), 20, o.cy - 156.0f);
    o.banner(row(SHEET_9, 4), 60, o.cy - 92.0f);
}

// The half-width "team" banner under a team win or loss: left half for a win,
// right half for a loss.
constexpr Band TEAM_WIN{SHEET_5, 0.0f, 0.0f, 0.5f, 0.125f, 256.0f};
constexpr Band TEAM_LOSS{SHEET_5, 0.5f, 0.0f, 1.0f, 0.125f, 256.0f};

void win(const Overlay& o) {
    const uint16_t mode = o.match.mode;
    const int32_t kind = o.match.result_kind & ~1;
    if (mode >= 256) {
        o.banner(row(SHEET_5, 4), 20, o.cy - 156.0f);
        o.banner(row(SHEET_5, 5), 60, o.cy - 92.0f);
    } else if (mode >= 1) {
        o.banner(row(SHEET_5, 1), 20, o.cy - 156.0f);
        o.banner(row(SHEET_5, 2), 60, o.cy - 92.0f);
    } else if (kind == 2) {
        o.banner(row(SHEET_3, 2), 60, o.cy - 124.0f);
    } else if (kind == 18 || kind == 34) {
        o.banner(row(SHEET_4, kind == 18 ? 5 : 6), 20, o.cy - 156.0f);
        o.banner(TEAM_WIN, 60, o.cy - 92.0f);
    }
    if (o.match.result_kind & 1) o.banner(row(SHEET_4, 3), 180, o.cy - 124.0f);
}

void loss(const Overlay& o) {
    if (o.match.mode >= 256) {
        story_time_up(o);
        return;
    }
    const int32_t kind = o.match.result_kind & ~1;
    if (kind == 4) {
        o.banner(row(SHEET_3, 3), 60, o.cy - 124.0f);
    } else if (kind == 20 || kind == 36) {
        o.banner(row(SHEET_4, kind == 20 ? 5 : 6), 20, o.cy - 156.0f);
        o.banner(TEAM_LOSS, 60, o.cy - 92.0f);
    }
}

void continue_countdown(const Overlay& o) {
    o.dim();
    o.still(row(SHEET_3, 5), o.cx - 256.0f, o.cy - 128.0f);
    // 9 down to 0 over ten seconds; frame 0 (and any frame past 600) has no digit.
    const uint32_t left = (600u - o.match.frame_counter) / 60u;
    if (left <= 9) o.still_digit(static_cast<int32_t>(left), o.cx - 48.0f, o.cy + 64.0f);
}

void story_start(const Overlay& o) {
    const uint16_t mode = o.match.mode;
    const float y = o.cy - 124.0f;
    o.banner(row(SHEET_4, 4), 30, y);
    o.digit_banner((mode >> 8) & 0xF, 30, 370.0f, y);
    o.banner({SHEET_9, 0.0f, 0.25f, 0.1875f, 0.375f, DIGIT_W}, 30, y, 400.0f);   // the dash between the numbers
    o.digit_banner(mode & 0xF, 30, 498.0f, y);
    const int32_t branch = (mode >> 4) & 0xF;
    if (branch == 1) o.banner({SHEET_9, 0.25f, 0.25f, 0.5f, 0.375f, DIGIT_W}, 30, y, 592.0f);
    if (branch == 2) o.banner({SHEET_9, 0.5f, 0.25f, 0.75f, 0.375f, DIGIT_W}, 30, y, 592.0f);
    ready_go(o, 120, 180);
}

void stage_tally_lines(const Overlay& o) {
    const _PLAYERDATA* p = o.match.player(o.match.local_player);
    if (!p) return;   // no local machine (a watcher): nothing to tally
    const Stage_tally t = stage_tally(o.match, *p);
    const int x = static_cast<int>(o.cx) - 128, y = static_cast<int>(o.cy);
    char line[1024];
    format_1024(line, "TIME BONUS               % 7lld", static_cast<long long>(t.time_bonus));
    o.text(line, x, y - 128);
    format_1024(line, "POINT BONUS              % 7lld", static_cast<long long>(t.point_bonus));
    o.text(line, x, y - 96);
    if (t.perfect)
        o.text("PERFECT BONUS             100000", x, y - 64);
    else if (t.no_miss)
        o.text("NOMISS BONUS               50000", x, y - 64);
    format_1024(line, "TOTAL                    % 7lld", static_cast<long long>(t.total()));
    o.text(line, x, y);
}

void clear_screen(const Overlay& o) {
    const int32_t phase = o.match.phase;
    const bool story = phase == 24 || phase == 25;
    // The mode's banner, "ALL CLEAR" and "CONGRATULATIONS" one under another, each
    // stepped right of the one above, all within cx - 320 .. cx + 320.
    o.still(row(SHEET_9, story ? 5 : 0), o.cx - 320.0f, o.cy - 192.0f);
    o.still(row(SHEET_9, 1), o.cx - 192.0f, o.cy - 128.0f);
    o.still(row(SHEET_5, 2), o.cx - 192.0f, o.cy - 64.0f);
    const _PLAYERDATA* p = o.match.player(phase == 24 ? 0 : o.match.local_player);
    if (!p) return;
    const int x0 = static_cast<int>(o.cx), y0 = static_cast<int>(o.cy);
    char name[sizeof p->name + 1] = {};
    std::memcpy(name, p->name, strnlen(p->name, sizeof p->name));
    o.text("NAME", x0, y0 + 32);
    o.text(name, x0 + 200, y0 + 32);
    const bool no_continue = o.match.continue_byte == 0;
    int y = y0 + 64;
    if (phase == 25) {
        o.text("STORYMODE CLEAR BONUS    500000", x0, y);
        o.text("TRUE END BONUS           500000", x0, y + 32);
        if (no_continue) o.text("NO CONTINUE BONUS       1000000", x0, y + 64);
    } else {
        o.text(story ? "STORYMODE  CLEAR BONUS   500000" : "ARCADEMODE CLEAR BONUS   500000", x0, y);
        if (no_continue) o.text("NO CONTINUE BONUS       1000000", x0, y + 32);
    }
    char line[1024];
    format_1024(line, "TOTAL SCORE            % 8d", p->match.score);
    o.text(line, x0, y0 + 160);
}

} // namespace

float banner_slide(int64_t t, float W) {
    if (t < 5) return static_cast<float>(t) * (0.1f * W);
    if (t < 85) return 0.5f * W + static_cast<float>(t - 5) * (0.00125f * W);
    return 0.6f * W + static_cast<float>(t - 85) * (0.1f * W);
}

void draw_sliding_banner(const _MATCH& match, qv::gfx::Device* device, const Texture_holder& holder, float W,
                         int64_t start_frame, float x, float y, float left, float top, float right, float bottom,
                         float u0, float v0, float u1, float v1) {
    const int64_t t = static_cast<int64_t>(match.frame_counter) - start_frame;
    if (t < 0) return;
    draw_sprite(device, holder, 0, 0.0f, left, top, right, bottom, u0, v0, u1, v1, 0.0f, x - 256.0f + banner_slide(t, W),
                y, 0xFFFFFFFFu, 0xFFFFFFFFu, 0);
}

void format_1024(char (&buffer)[1024], const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) buffer[0] = 0;   // a format error leaves an empty line, never stale bytes
}

Stage_tally stage_tally(const _MATCH& match, const _PLAYERDATA& player) {
    Stage_tally t;
    // Counted in 64 bits: a large time counter times 100 passes the 32-bit range.
    t.time_bonus = int64_t{100} * (match.time_counter / 60);
    const int64_t points =
        int64_t{3000} * (int32_t{player.match.kill_count} - int32_t{player.match.death_count});
    t.point_bonus = points > 0 ? points : 0;
    t.perfect = (match.result_kind & 1) != 0;
    t.no_miss = !t.perfect && player.match.death_count == 0;
    t.extra = t.perfect ? 100000 : t.no_miss ? 50000 : 0;
    return t;
}

void draw_match_overlay(_MATCH& match, qv::gfx::Device* device, const Hud_screen& screen) {
    Overlay o{match, device, screen.font, {}, static_cast<float>(screen.width), static_cast<float>(screen.height),
              0.0f, 0.0f};
    o.cx = o.W * 0.5f;
    o.cy = o.H * 0.5f;
    hud_textures_of(match, o.tex);
    const uint32_t fc = match.frame_counter;
    switch (match.phase) {
    case 1: round_start(o); break;
    case 3:
        if (match.mode >= 256)
            story_time_up(o);
        else
            o.banner(row(SHEET_3, 4), 60, o.cy - 124.0f);
        break;
    case 4: win(o); break;
    case 5: loss(o); break;
    case 6: case 16: case 26: o.dim(); break;
    case 7: continue_countdown(o); break;
    case 8:
        o.dim();
        o.still(row(SHEET_4, 0), o.cx - 256.0f, o.cy - 32.0f);
        break;
    case 9:
        o.dim();
        stage_tally_lines(o);
        break;
    case 12: story_start(o); break;
    case 13:
        o.banner(row(SHEET_5, 6), 30, o.cy - 156.0f);
        o.banner(row(SHEET_5, 7), 90, o.cy - 92.0f);
        break;
    case 18: case 24:
        o.dim();
        clear_screen(o);
        break;
    case 19:
        o.dim();
        if (fc > 1000) clear_screen(o);
        break;
    case 25:
        if (fc > 2000) o.dim();
        if (fc > 2400 && fc < 3400) clear_screen(o);
        break;
    default: break;   // 0, 2, 10, 11, 14, 15, 17, 20 to 23 and above 26: nothing
    }
}
