// The stage records "easy_st0.dop" to "easy_st7.dop" in "trchara": the rules of the
// eight stages of the one-player course, each the 600-byte record that a stage's rule
// starts from (game type, time, goal, teams, music, option bits, map file name and
// the eight slots). Slot 0 is the player's; the computer machines follow, each
// taking part (bit 0 of its state word) with its level in the slot word, which also
// asks for the versus-CPU behaviour preset of its machine; slots beyond a stage's
// machines stay empty.
//
// The course is played in stage order from "easy_st1.dop" (a run's stage n reads
// record n mod 8), so "easy_st0.dop" is its eighth and last stage; a Normal run goes
// on to stages 9 and 10 and a Hard run to 9 to 12, records 1 to 4 again, where the
// rivals' armour byte grows by stage / 5 and their behaviour preset is made at level
// 3 (0 in the first loop). The stages use both starter maps, all four starter
// machines and both of their variants. Played over many seeds by a new player (the
// computer at level 3), the course rises: the first stages are duels against one
// light machine (armour 3 tenths: the slot's armour byte, 10 being the machine's
// own), three kills in 2:10 on map00, then four in 2:20 on map01, whose fenced abyss
// the two machines shoot across or go round; a survival of one minute against four
// light machines; then more and more heavily armoured rivals, up to the last stage,
// a deathmatch of seven on map00 against six machines of armour 9 to 11 tenths: the
// first to five points wins, a point for each kill and, when a machine destroys
// itself (a fall into the pit, its own blast), a point for every other machine. A
// free-for-all against many rivals rewards the player who seeks the fight, so a
// skilled player clears it far more often than a hesitant one.
// The light rivals of the first four records are what makes the second loop hard: a
// tenth or two more armour on a light machine takes much longer to break, and the
// stages are short. The times are set so that a new player wins these stages about
// as often as the last stage in the first loop and less often than the first stages
// (the first stage's duel most often of all): the survival's four rivals, each two
// tenths heavier in the second loop, are rarely all down within its minute.
#include "starter.h"

#include "game/records/rule_records.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The state word of a computer machine that takes part in its stage.
constexpr int32_t OPPONENT_TAKES_PART = 1;

struct Opponent {
    int32_t character, variant, level;
    uint8_t team;
    uint8_t armour_tenths;   // 10: as the status gives it
};

struct Stage_def {
    int32_t game_type;       // 0 team deathmatch, 1 deathmatch, 2 team survival, 3 survival
    int32_t seconds, goal, music;
    const char* map;
    uint8_t player_team;
    std::vector<Opponent> opponents;
    const char* names[7];    // the computer machines' names, in slot order
};

const std::vector<Stage_def>& stages() {
    static const std::vector<Stage_def> list = {
        // 0: the eighth and last stage, a deathmatch of seven on map00: the player must
        // reach five points before any of the six others does
        {1, 180, 5, 9, "map00.mqo", 0,
         {{3, 1, 8, 1, 9}, {1, 1, 8, 1, 9}, {2, 1, 8, 1, 10}, {2, 0, 8, 1, 10}, {1, 0, 8, 1, 11}, {3, 0, 8, 1, 11}},
         {"Lantern", "Anvil", "Shrike", "Gale", "Bastion", "Orrery"}},
        {1, 130, 3, 2, "map00.mqo", 0, {{1, 0, 1, 1, 3}}, {"Bastion"}},
        {1, 140, 4, 3, "map01.mqo", 0, {{3, 0, 2, 1, 3}}, {"Orrery"}},
        {3, 60, 1, 4, "map00.mqo", 0, {{1, 1, 3, 1, 3}, {3, 1, 3, 1, 3}, {2, 0, 3, 1, 3}, {0, 0, 3, 1, 2}},
         {"Anvil", "Lantern", "Gale", "Rook"}},
        {0, 180, 5, 5, "map00.mqo", 0, {{1, 1, 4, 0, 10}, {3, 0, 4, 1, 4}, {2, 1, 4, 1, 4}},
         {"Anvil", "Orrery", "Shrike"}},
        {1, 180, 3, 6, "map00.mqo", 0, {{3, 0, 5, 1, 6}, {3, 1, 5, 1, 6}, {1, 0, 5, 1, 6}, {0, 1, 5, 1, 6}},
         {"Orrery", "Lantern", "Bastion", "Wisp"}},
        {2, 150, 1, 7, "map01.mqo", 0, {{0, 1, 6, 0, 9}, {2, 0, 6, 1, 9}, {1, 1, 6, 1, 9}, {3, 1, 6, 1, 9}},
         {"Wisp", "Gale", "Anvil", "Lantern"}},
        {1, 180, 4, 8, "map00.mqo", 0, {{0, 0, 7, 1, 9}, {1, 0, 7, 1, 9}, {2, 0, 7, 1, 9}, {3, 1, 7, 1, 9}},
         {"Rook", "Bastion", "Gale", "Lantern"}},
    };
    return list;
}

std::vector<uint8_t> stage_record(const Stage_def& s) {
    _STAGEDATA d;
    d.init();
    d.game_type = s.game_type;
    d.game_time = s.seconds;
    d.game_win = s.goal;
    d.game_team = 2;
    d.game_bgm = s.music;
    d.game_flg = 0;
    std::snprintf(d.mapname, sizeof d.mapname, "%s", s.map);
    d.slots[0].set(0, 0, "player", s.player_team, 0, 0, 0, 0, 0, ARMOUR_TENTHS_UNCHANGED);
    for (size_t i = 0; i < s.opponents.size(); ++i) {
        const Opponent& o = s.opponents[i];
        const auto slot = static_cast<int32_t>(i + 1);
        d.slots[slot].set(o.level, 100 + slot, s.names[i], o.team, 0, OPPONENT_TAKES_PART, o.character, o.variant,
                          slot % 4, o.armour_tenths);
    }
    std::vector<uint8_t> bytes(sizeof d);
    std::memcpy(bytes.data(), &d, sizeof d);
    return bytes;
}

void generate(Starter_set& set) {
    for (size_t n = 0; n < stages().size(); ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "easy_st%zu.dop", n);
        set.add({"trchara", name, stage_record(stages()[n]), qv::Pack_method::stored, true});
    }
}

const Starter_unit rules_unit("40_rules", generate);

} // namespace
