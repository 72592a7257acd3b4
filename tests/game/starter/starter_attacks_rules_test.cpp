// The starter machines as a match fires them and the starter stage rules: every
// attack a machine can reach fires or raises a guard, the attacks of the four
// machines taken together fire a shot of every shot family, and the stage records
// are whole rules of loaded machines on the starter maps.
#include "data/chara/character_roster.h"
#include "data/chara/machine_names.h"
#include "data/pack.h"
#include "game/records/rule_records.h"
#include "game/shots/shot_kinds.h"
#include "tests/data/starter_roster_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using data_test::STARTER_MACHINES;

// Attack flags (flg1) that decide whether an attack asks for shots.
constexpr uint32_t ATTACK_SHOT = 0x1, ATTACK_CLOSE = 0x2, ATTACK_STATUS_CHANGE = 0x4;

// The attack numbers a machine can reach: those its three weapons start and every
// follow-up (shot_next) of a reachable attack.
std::set<int> reachable_attacks(const _PLAYERSTATUS& s) {
    std::set<int> found;
    std::vector<int> pending = {s.main_weapon.motion, s.close_weapon.motion, s.sub_weapon.motion};
    while (!pending.empty()) {
        const int n = pending.back();
        pending.pop_back();
        if (n < 1 || n > 8 || !found.insert(n).second) continue;
        pending.push_back(s.attacks[n - 1].shot_next);
    }
    return found;
}

// The attack's firing phase starts on a volley frame before the attack ends.
bool phase_reaches_a_volley(const _ATTACKDATA& a) {
    return a.shot_time > 0 && a.shot_start > 0 && a.shot_start % a.shot_time == 0 && a.shot_end > a.shot_start &&
           a.stop_time > a.shot_start;
}

// An attack that queues shots: it fires shots or rides a bone and changes no guard
// state.
bool fires(const _ATTACKDATA& a) {
    if (!(a.flg1 & (ATTACK_SHOT | ATTACK_CLOSE)) || (a.flg1 & ATTACK_STATUS_CHANGE)) return false;
    return a.shot_fire > 0 && phase_reaches_a_volley(a);
}

// An attack that raises a guard: a status change to a guard state (1 to 5) with
// points to hold it, and nothing else.
bool guards(const _ATTACKDATA& a) {
    return (a.flg1 & ATTACK_STATUS_CHANGE) && !(a.flg1 & (ATTACK_SHOT | ATTACK_CLOSE)) && a.shot_kind >= 1 &&
           a.shot_kind <= 5 && a.shot_attack >= 1.0f && phase_reaches_a_volley(a);
}

class StarterAttacksAndRules : public data_test::Starter_roster_test {};

TEST_F(StarterAttacksAndRules, EveryReachableAttackFiresOrGuardsAndEveryShotFamilyIsFired) {
    std::set<Shot_family> fired;
    std::set<int32_t> kinds;
    int frontal_guards = 0;
    for (int c = 0; c < STARTER_MACHINES; ++c) {
        for (int v = 0; v < STATUS_VARIANTS; ++v) {
            const _PLAYERSTATUS* s = roster_.status(c, v);
            if (!s) continue;
            const std::set<int> attacks = reachable_attacks(*s);
            EXPECT_TRUE(attacks.contains(1) && attacks.contains(2) && attacks.contains(3)) << c << "/" << v;
            for (int n : attacks) {
                const _ATTACKDATA& a = s->attacks[n - 1];
                EXPECT_TRUE(fires(a) || guards(a)) << "machine " << c << " variant " << v << " attack " << n;
                if (guards(a)) {
                    frontal_guards += a.shot_kind == 4;
                    continue;
                }
                ASSERT_GE(a.shot_kind, 0);
                ASSERT_LT(a.shot_kind, SHOT_KIND_COUNT);
                if (fires(a)) {
                    fired.insert(shot_kind_family(a.shot_kind));
                    kinds.insert(a.shot_kind);
                }
            }
        }
    }
    const Shot_family families[] = {
        Shot_family::effect_carrier, Shot_family::bullet,        Shot_family::blast,          Shot_family::floor_item,
        Shot_family::zone,           Shot_family::trail_missile, Shot_family::bone_mounted,   Shot_family::ground_crawler,
        Shot_family::mesh_shot,      Shot_family::spawner,       Shot_family::inert,
    };
    std::string found;
    for (int32_t k : kinds) found += " " + std::to_string(k);
    for (Shot_family f : families) EXPECT_TRUE(fired.contains(f)) << "family " << int(f) << "; kinds fired:" << found;
    EXPECT_GE(frontal_guards, 2) << "machines that can raise the frontal shield";
}

TEST_F(StarterAttacksAndRules, StageRulesAreWholeRecordsOfLoadedMachinesOnStarterMaps) {
    std::set<std::string> stems;
    int top_level[8] = {};   // the highest opponent level of each record
    for (int n = 0; n < 8; ++n) {
        const std::string name = "easy_st" + std::to_string(n) + ".dop";
        Pack_data h;
        ASSERT_TRUE(pack_registry().load("trchara", name, h)) << name;
        ASSERT_EQ(h.size, 600u) << name;
        _STAGEDATA stage;
        std::memcpy(&stage, h.data, sizeof stage);
        _GAMERULE rule;
        rule.set_defaults();
        rule.from_stage(stage);
        EXPECT_TRUE(rule.game_type == 0 || rule.game_type == 1 || rule.game_type == 2 || rule.game_type == 3) << name;
        EXPECT_GE(rule.game_time, 60) << name << ": time a new player can win in";
        EXPECT_LE(rule.game_time, 180) << name << ": a short stage, so a whole run plays in minutes";
        EXPECT_GE(rule.game_win, 1) << name;
        EXPECT_LE(rule.game_win, 255) << name;
        EXPECT_EQ(rule.game_player_num, 4) << name << ": the fields from offset 600 keep the rule's";

        const std::string map_file(rule.mapname, strnlen(rule.mapname, sizeof rule.mapname));
        const std::string stem = map_file.substr(0, map_file.find('.'));
        EXPECT_EQ(stem.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"),
                  std::string::npos)
            << name;
        Pack_data map;
        EXPECT_TRUE(pack_registry().load("map\\" + stem, stem + ".mqo", map)) << name << ": " << stem;
        stems.insert(stem);

        EXPECT_STREQ(rule.slots[0].name, "player") << name;
        int machines = 0, teams[2] = {};
        for (const _PLAYERSLOT& slot : rule.slots) {
            if (!slot.name[0]) continue;
            ++machines;
            EXPECT_NE(roster_.status(slot.character, slot.type), nullptr) << name << ": " << slot.name;
            for (const char* machine : MACHINE_DISPLAY_NAMES)
                EXPECT_STRNE(slot.name, machine) << name << ": a pilot is not named like a machine";
            ASSERT_LE(slot.team, 1) << name;
            ++teams[slot.team];
            EXPECT_GE(slot.armour_tenths, 1) << name;
            if (&slot != &rule.slots[0]) {
                if (slot.team != rule.slots[0].team || rule.game_type % 2 == 1)
                    top_level[n] = std::max<int>(top_level[n], slot.armour_tenths);
                // A computer machine takes part (bit 0) and asks for its behaviour preset.
                EXPECT_EQ(slot.state & 1, 1) << name << ": " << slot.name;
                EXPECT_GE(slot.slot, 1) << name << ": " << slot.name;
            }
        }
        EXPECT_GE(machines, 2) << name;
        if (rule.game_type % 2 == 0) {
            EXPECT_TRUE(teams[0] > 0 && teams[1] > 0) << name << ": both teams play";
        }
    }
    EXPECT_EQ(stems, (std::set<std::string>{"map00", "map01"}));
    // The opponents' level rises over the run (records 1 to 7, then 0, the last): the
    // first stage's rival is lighter than a machine's own armour, the last's heavier.
    const int run_order[8] = {1, 2, 3, 4, 5, 6, 7, 0};
    for (int i = 1; i < 8; ++i)
        EXPECT_GE(top_level[run_order[i]], top_level[run_order[i - 1]]) << "stage " << i + 1 << " of the run";
    EXPECT_LT(top_level[1], 10);
    EXPECT_GT(top_level[0], 10);

    // The record of the run's first stage byte by byte where it matters: a deathmatch
    // of 130 seconds to 3 kills on map00 against one computer machine 01 of level 3
    // (armour x 0.3) whose slot word 1 asks for its preset, taking part.
    Pack_data first;
    ASSERT_TRUE(pack_registry().load("trchara", "easy_st1.dop", first));
    const auto int_at = [&](size_t offset) {
        int32_t v;
        std::memcpy(&v, first.data + offset, 4);
        return v;
    };
    EXPECT_EQ(int_at(0), 1);
    EXPECT_EQ(int_at(4), 130);
    EXPECT_EQ(int_at(8), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.data) + 24), "map00.mqo");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.data) + 64), "player");   // slot 0's name
    EXPECT_EQ(int_at(124), 1);                                                          // slot 1: level 1
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.data) + 132), "Bastion");
    EXPECT_EQ(first.data[164], 1);                                                      // its team
    EXPECT_EQ(int_at(172), 1);                                                          // its state word: bit 0
    EXPECT_EQ(int_at(176), 1);                                                          // machine 01
    EXPECT_EQ(first.data[188], 3);                                                      // its level byte
    EXPECT_EQ(first.data[192 + 8], 0) << "slot 2 is empty";
}

} // namespace
