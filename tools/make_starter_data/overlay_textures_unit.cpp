// The captioned banner sheets of the match phases and the versus splash, in
// "trchara". Each sheet is 512 x 512: eight rows of 512 x 64 banners (row r is
// v r/8 .. (r+1)/8), drawn one texel to one pixel.
//
// sheet      row  shows                       when
// tag3.png   0    "READY"                     every round start
//            1    "GO!"                       every round start
//            2    "YOU WIN"                   free battle won
//            3    "YOU LOSE"                  free battle lost
//            4    "TIME UP"                   time up
//            5    "CONTINUE?"                 continue countdown
//            6-7  digits 0..9, cells 96 x 64 (u 0.1875 (d mod 5), v 0.75 + 0.125 (d div 5))
// tag4.png   0    "GAME OVER"                 game over
//            1    "STAGE" (left part)         trial stage start, the number drawn after it
//            3    "PERFECT!"                  a round won without a hit
//            4    "STAGE" (left part)         story stage start, chapter and stage after it
//            5    "RED TEAM"                  team results
//            6    "BLUE TEAM"                 team results
// tag5.png   0    left half "WIN", right half "LOSE" (256 x 64 each), under the team
//            1    "STAGE CLEAR"               trial stage won
//            2    "CONGRATULATIONS"           trial stage won, clear screens
//            4    "MISSION"                   story stage won
//            5    "COMPLETE"                  story stage won
//            6    "WARNING"                   story boss round
//            7    "BOSS APPROACHING"          story boss round
// tag7.png   0-1  a red band (128 high)       versus splash, lower side
//            2-3  a blue band                 versus splash, upper side
//            5    "RED TEAM"                  versus splash, lower caption
//            6    "BLUE TEAM"                 versus splash, upper caption
// tag9.png   0    "ARCADE MODE"               arcade clear screen
//            1    "ALL CLEAR"                 clear screens
//            2    "-" (u 0 .. 0.1875), "A" (u 0.25 .. 0.5), "B" (u 0.5 .. 0.75)
//                                             story stage number and branch
//            3    "TIME UP"                   story time up and loss
//            4    "MISSION FAILED"            story time up and loss
//            5    "STORY MODE"                story clear screens
#include "painter.h"
#include "starter.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace paint;

constexpr int SHEET = 512;
constexpr int ROW = 64;

constexpr Rgba PHASE_GOLD{230, 170, 40, 255};
constexpr Rgba ALERT_ORANGE{220, 100, 40, 255};
constexpr Rgba CLEAR_VIOLET{170, 80, 200, 255};
constexpr Rgba STORY_CYAN{40, 170, 190, 255};
constexpr Rgba TEAM_RED{210, 50, 50, 255};
constexpr Rgba TEAM_BLUE{50, 90, 220, 255};

// A banner whose caption stands in the left part only, up to x = right, leaving the
// rest of the band for the figures drawn over it.
void banner_left(Painter& p, int row, Rgba colour, std::string_view text, int right) {
    banner(p, row, colour, "");
    const int y0 = row * ROW + 6, y1 = row * ROW + 58;
    p.caption_centred(70, y0, right, y1, text, 4, WHITE, mix(WHITE, colour, 1, 3), 2);
}

// A big figure centred in a cell, outlined like the captions.
void figure(Painter& p, int x0, int y0, int w, int h, std::string_view text, Rgba colour) {
    p.caption_centred(x0, y0, x0 + w, y0 + h, text, 6, WHITE, mix(WHITE, colour, 1, 2), 2);
}

// A half-width banner (256 x 64) at x0 in a row.
void half_banner(Painter& p, int row, int x0, Rgba colour, std::string_view text) {
    const int y0 = row * ROW + 6, y1 = row * ROW + 58;
    p.polygon({{x0 + 16, y0}, {x0 + 252, y0}, {x0 + 240, y1}, {x0 + 4, y1}}, {colour.r, colour.g, colour.b, 235},
              scaled({colour.r, colour.g, colour.b, 235}, 45));
    p.rect(x0 + 16, y0, x0 + 252, y0 + 2, {255, 255, 255, 160});
    p.caption_centred(x0 + 16, y0, x0 + 244, y1, text, 4, WHITE, mix(WHITE, colour, 1, 3), 2);
}

// A wide band across the whole sheet over two rows: shaded, with a bright edge
// toward the middle of the splash and slanted stripes.
void team_band(Painter& p, int first_row, Rgba colour) {
    const int y0 = first_row * ROW + 8, y1 = first_row * ROW + 2 * ROW - 8;
    p.vgradient(0, y0, SHEET, y1, {colour.r, colour.g, colour.b, 220}, scaled({colour.r, colour.g, colour.b, 220}, 40));
    p.rect(0, y0, SHEET, y0 + 3, {255, 255, 255, 180});
    p.rect(0, y1 - 3, SHEET, y1, INK);
    for (int x = 24; x < SHEET; x += 48)
        p.polygon({{x + 16, y0 + 10}, {x + 26, y0 + 10}, {x + 10, y1 - 10}, {x, y1 - 10}},
                  {255, 255, 255, 60});
}

std::vector<uint8_t> tag3() {
    Painter p(SHEET, SHEET);
    banner(p, 0, PHASE_GOLD, "READY");
    banner(p, 1, PHASE_GOLD, "GO!");
    banner(p, 2, PHASE_GOLD, "YOU WIN");
    banner(p, 3, ALERT_ORANGE, "YOU LOSE");
    banner(p, 4, ALERT_ORANGE, "TIME UP");
    banner(p, 5, PHASE_GOLD, "CONTINUE?");
    for (int d = 0; d < 10; ++d)
        figure(p, 96 * (d % 5), 6 * ROW + ROW * (d / 5), 96, ROW, std::string(1, static_cast<char>('0' + d)),
               PHASE_GOLD);
    return p.png();
}

std::vector<uint8_t> tag4() {
    Painter p(SHEET, SHEET);
    banner(p, 0, ALERT_ORANGE, "GAME OVER");
    banner_left(p, 1, PHASE_GOLD, "STAGE", 320);
    banner(p, 3, PHASE_GOLD, "PERFECT!");
    banner_left(p, 4, STORY_CYAN, "STAGE", 370);
    banner(p, 5, TEAM_RED, "RED TEAM");
    banner(p, 6, TEAM_BLUE, "BLUE TEAM");
    return p.png();
}

std::vector<uint8_t> tag5() {
    Painter p(SHEET, SHEET);
    half_banner(p, 0, 0, PHASE_GOLD, "WIN");
    half_banner(p, 0, 256, ALERT_ORANGE, "LOSE");
    banner(p, 1, CLEAR_VIOLET, "STAGE CLEAR");
    banner(p, 2, CLEAR_VIOLET, "CONGRATULATIONS");
    banner(p, 4, STORY_CYAN, "MISSION");
    banner(p, 5, STORY_CYAN, "COMPLETE");
    banner(p, 6, ALERT_ORANGE, "WARNING");
    banner(p, 7, ALERT_ORANGE, "BOSS APPROACHING");
    return p.png();
}

std::vector<uint8_t> tag7() {
    Painter p(SHEET, SHEET);
    team_band(p, 0, TEAM_RED);
    team_band(p, 2, TEAM_BLUE);
    banner(p, 5, TEAM_RED, "RED TEAM");
    banner(p, 6, TEAM_BLUE, "BLUE TEAM");
    return p.png();
}

std::vector<uint8_t> tag9() {
    Painter p(SHEET, SHEET);
    banner(p, 0, CLEAR_VIOLET, "ARCADE MODE");
    banner(p, 1, CLEAR_VIOLET, "ALL CLEAR");
    figure(p, 0, 2 * ROW, 96, ROW, "-", STORY_CYAN);
    figure(p, 128, 2 * ROW, 128, ROW, "A", STORY_CYAN);
    figure(p, 256, 2 * ROW, 128, ROW, "B", STORY_CYAN);
    banner(p, 3, ALERT_ORANGE, "TIME UP");
    banner(p, 4, ALERT_ORANGE, "MISSION FAILED");
    banner(p, 5, STORY_CYAN, "STORY MODE");
    return p.png();
}

void generate(Starter_set& set) {
    set.add({"trchara", "tag3.png", tag3(), qv::Pack_method::stored, true});
    set.add({"trchara", "tag4.png", tag4(), qv::Pack_method::stored, true});
    set.add({"trchara", "tag5.png", tag5(), qv::Pack_method::stored, true});
    set.add({"trchara", "tag7.png", tag7(), qv::Pack_method::stored, true});
    set.add({"trchara", "tag9.png", tag9(), qv::Pack_method::stored, true});
}

const Starter_unit overlay_textures_unit("overlay_textures", generate);

} // namespace
