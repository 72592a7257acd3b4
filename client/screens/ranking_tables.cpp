// The high-score tables of the solo runs: the stage-run ("trial") table of a
// difficulty, beside the solo menu and after a run, and the story table after a
// story run. Ten rows, each with the machine's icon, the rank and name, and the
// score line; the rank just entered blinks red for 30 frames of every 60.
#include "client/battle/battle_panels.h"
#include "client/screens/ranking_tables.h"

#include "client/scene/scene.h"
#include "client/shell/text_draw.h"
#include "client/ui/ui_common.h"
#include "client/ui/ui_window_frame.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int SYSTEX_ICONS = 7;

constexpr const char* TRIAL_TITLES[RANK_DIFFICULTIES] = {
    "Easy Mode Ranking", "Normal Mode Ranking", "Hard Mode Ranking", "VeryHard Mode Ranking", "Nightmare Mode Ranking",
};
constexpr const char* STORY_TITLES[RANK_DIFFICULTIES] = {
    "StoryMode Easy Ranking", "StoryMode Normal Ranking", "StoryMode Hard Ranking", "StoryMode VeryHard Ranking",
    "StoryMode Nightmare Ranking",
};

// Row colours: shadow then text; the blinking row swaps to red.
constexpr Ui_rgba ROW_SHADOW{0.247059f, 0.662745f, 0.564706f, 0.752941f};
constexpr Ui_rgba BLINK_SHADOW{0.662745f, 0.247059f, 0.564706f, 0.752941f};
constexpr Ui_rgba BLINK_TEXT{0.929412f, 0.278431f, 0.278431f, 1.0f};

// The icon sheet is a 4 x 4 grid of machine icons; its lower right quarter holds the
// four type badges.
constexpr int ICON_CELLS = 16;
constexpr int TYPE_BADGES = 4;
constexpr int MACHINES_WITH_BADGE = 13;

enum class Table_kind { trial, story };

_RANKENTRY entry_of(const Game_Scene& s, Table_kind kind, int difficulty, int index) {
    if (kind == Table_kind::trial) return s.save_records.ranking[difficulty][index];
    // The story block starts with a records block's layout: its tables sit where the
    // records block keeps its own.
    _RANKENTRY e;
    const size_t at = offsetof(_SAVEDATA_A, ranking) +
                      sizeof(_RANKENTRY) * (static_cast<size_t>(difficulty) * RANK_ENTRIES + static_cast<size_t>(index));
    std::memcpy(&e, s.story_records.data() + at, sizeof e);
    return e;
}

void draw_row_text(const Game_Scene& s, const char* text, int x, int y, const Ui_rgba& shadow, const Ui_rgba& colour) {
    draw_text_rgba(s.font_large, text, x, y, shadow.r, shadow.g, shadow.b, shadow.a, colour.r, colour.g, colour.b,
                   colour.a);
}

} // namespace

int32_t ranking_window_dy(int32_t cy) { return ui_fit_move(324, cy); }

namespace {

void draw_table(Game_Scene& s, Table_kind kind, int32_t difficulty, int32_t blink_clock, int32_t highlighted_rank,
                bool wide, float cx, float cy) {
    const float left = cx - 368, top = cy - 236 + static_cast<float>(ranking_window_dy(static_cast<int32_t>(cy)));
    draw_window_frame(s, left, top, left + (wide ? 608.0f : 432.0f), top + 560);
    if (difficulty < 0 || difficulty >= RANK_DIFFICULTIES) return;
    const int il = static_cast<int>(left), it = static_cast<int>(top);
    const char* const* titles = kind == Table_kind::trial ? TRIAL_TITLES : STORY_TITLES;
    draw_text(s.font_large, titles[difficulty], il + 42, it + 32);

    const bool blink_on = static_cast<uint32_t>(blink_clock) % 60 < 30;
    for (int r = 1; r <= RANK_ENTRIES; ++r) {
        const _RANKENTRY e = entry_of(s, kind, difficulty, r - 1);
        const int y = it + 80 + 48 * (r - 1);
        const bool lit = r == highlighted_rank && blink_on;
        const Ui_rgba& shadow = lit ? BLINK_SHADOW : ROW_SHADOW;
        const Ui_rgba& colour = lit ? BLINK_TEXT : UI_WHITE;
        const float row_top = top + 48.0f * static_cast<float>(r);

        // A machine byte past the icon grid has no icon (nor badge) to show.
        const int m = e.machine;
        if (m < ICON_CELLS) {
            ui_image(s, SYSTEX_ICONS, left + 64, row_top + 12, 48, 48, 0.25f * static_cast<float>(m % 4),
                     0.25f * static_cast<float>(m / 4), 0.25f * static_cast<float>(m % 4) + 0.25f,
                     0.25f * static_cast<float>(m / 4) + 0.25f);
            const int c = e.type;
            if (kind == Table_kind::trial && m < MACHINES_WITH_BADGE && c < TYPE_BADGES) {
                const float u = 0.5f + 0.25f * static_cast<float>(c % 2), v = 0.75f + 0.125f * static_cast<float>(c / 2);
                ui_image(s, SYSTEX_ICONS, left + 74, row_top + 46, 48, 24, u, v, u + 0.25f, v + 0.125f);
            }
        }

        char name[sizeof e.name + 1] = {};
        std::memcpy(name, e.name, sizeof e.name);
        char line[128];

        // Scores are unsigned: printed wide so a score past the signed range stays positive.
        const long long score = e.score;
        // The name ends before the score's first digit: a longer one goes on in a
        // second line 16 pixels lower, from where it starts.
        std::snprintf(line, sizeof line, "% 2d          ", r);
        const int name_x = il + 22 + text_width_large(line);
        std::snprintf(line, sizeof line, "% 10lld", score);
        const int score_ink_x = il + 220 + text_width_large(std::string(std::strspn(line, " "), ' ').c_str());
        const std::vector<std::string> name_lines = text_wrap_lines(name, score_ink_x - name_x - 2, 16, 2);
        std::snprintf(line, sizeof line, "% 2d          %s", r, name_lines.empty() ? "" : name_lines[0].c_str());
        draw_row_text(s, line, il + 22, y, shadow, colour);
        if (name_lines.size() > 1) draw_row_text(s, name_lines[1].c_str(), name_x, y + 16, shadow, colour);

        const int minutes = static_cast<int>(e.play_time / 3600), seconds = static_cast<int>(e.play_time % 3600 / 60);
        if (kind == Table_kind::trial) {
            if (wide)
                std::snprintf(line, sizeof line, "% 10lld  Stage % 2d  Play Time % 3d:%02d", score, e.stage, minutes,
                              seconds);
            else
                std::snprintf(line, sizeof line, "% 10lld  Stage % 2d", score, e.stage);
        } else {
            std::snprintf(line, sizeof line, "% 10lld  ", score);
            char progress[256];
            story_progress_text(e.stage, progress, sizeof progress);
            std::strncat(line, progress, sizeof line - std::strlen(line) - 1);
            char tail[128];
            std::snprintf(tail, sizeof tail, "  PlayTime % 3d:%02d", minutes, seconds);
            std::strncat(line, tail, sizeof line - std::strlen(line) - 1);
        }
        draw_row_text(s, line, il + 220, y, shadow, colour);
    }
}

} // namespace

void story_progress_text(uint16_t stage, char* out, size_t size) {
    if (stage == 0x706) {
        std::snprintf(out, size, "7-E ");
    } else if (stage == 0x806) {
        std::snprintf(out, size, "ALL ");
    } else if (stage == 1) {
        std::snprintf(out, size, "1-1 ");
    } else {
        const int branch = (stage >> 4) & 15;
        std::snprintf(out, size, "%d-%d%s", (stage >> 8) & 15, stage & 15,
                      branch == 1 ? "a" : branch == 2 ? "b" : "");
    }
}

void draw_trial_ranking(Game_Scene& s, int32_t difficulty, int32_t blink_clock, int32_t highlighted_rank,
                        int32_t result_view, float cx, float cy) {
    draw_table(s, Table_kind::trial, difficulty, blink_clock, highlighted_rank, result_view != 0, cx, cy);
}

void draw_story_ranking(Game_Scene& s, int32_t difficulty, int32_t blink_clock, int32_t highlighted_rank, float cx,
                        float cy) {
    draw_table(s, Table_kind::story, difficulty, blink_clock, highlighted_rank, true, cx, cy);
}
