#pragma once
// Small records the scene's screens share: the pointer hit test, the battle log of
// kills shown in network battles and replays, and the listing of saved replays.
#include "game/match/match.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <vector>

// True when (px, py) lies strictly inside the box: left < px < right and top < py <
// bottom, so a point on an edge or a corner is outside. Every pointer hit box of the
// screens uses it.
bool point_in_rect(float px, float py, float left, float top, float right, float bottom);

// Kinds of a kill-log line.
enum : int32_t {
    KILL_DEFEATED = 1,       // destroyed by another player
    KILL_SELF_DESTRUCT = 2,  // destroyed by itself
    KILL_REVENGE = 3,        // destroyed by the player it had hit last
};
constexpr int32_t KILL_LINE_LIFE = 150;   // frames a line stays
constexpr uint8_t KILL_NO_TEAM = 255;     // team byte of a name that is absent

// One line of the kill log. Names are CP932, zero-terminated, cut on a character
// boundary; an absent name is empty with team KILL_NO_TEAM.
struct _KILLLINE {
    int32_t kind;
    int32_t life;            // frames left; the scene drops the line after it reaches 0
    char victim[17];
    uint8_t victim_team;
    char killer[17];
    uint8_t killer_team;
    char assist[17];
    uint8_t assist_team;
    uint8_t spare;
};
static_assert(sizeof(_KILLLINE) == 64);
static_assert(offsetof(_KILLLINE, life) == 4 && offsetof(_KILLLINE, victim) == 8);
static_assert(offsetof(_KILLLINE, victim_team) == 25 && offsetof(_KILLLINE, killer) == 26);
static_assert(offsetof(_KILLLINE, killer_team) == 43 && offsetof(_KILLLINE, assist) == 44);
static_assert(offsetof(_KILLLINE, assist_team) == 61 && offsetof(_KILLLINE, spare) == 62);

// A line for every player of the match destroyed this frame (a wreck in its first
// frame), in player order, each put at the front of the log (so the later player's line
// comes first). Its killer is the player whose id is the victim's last attacker: the
// victim itself makes a self-destruct line with no killer and no assist. Otherwise the
// line is a kill (a revenge when the killer's own last attacker is the victim; no
// killer's name when no player has that id), and the player whose id is the victim's
// previous attacker is named as the assist and has its assist count raised by one.
void kill_log_add(std::list<_KILLLINE>& log, _MATCH& match);

// The folder "log" beside the program, where replays are saved.
std::string default_replay_folder();
// The folder "log" under a base folder (the working folder when base is empty): where
// the scene saves, lists and reads its replays.
std::string replay_folder_under(const std::string& base);

// Clears out, then lists the names (not paths) of the regular files in folder whose
// name ends in ".dgl" (in any case), in replay_name_before's order: replay names are
// their save times, so this is the order they were saved in. A folder with more than
// most of them lists the newest most (the last ones). The working folder is not
// changed. False when the folder cannot be opened or holds no replay.
bool list_replay_files(std::vector<std::string>& out, const std::string& folder = default_replay_folder(),
                       size_t most = SIZE_MAX);
// The order of replay names: runs of digits by their value (so a save's "_100" follows
// its "_99"), everything else byte by byte.
bool replay_name_before(std::string_view a, std::string_view b);
