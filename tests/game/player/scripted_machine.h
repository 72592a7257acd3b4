#pragma once
// Machines of the starter data on a starter stage, each frame updated through the one
// per-frame update the programs call, with inputs from scripts or built by hand. The
// headless world (as the match server runs it): no drawing, no sound, no voices.
#include "game/core/random_source.h"
#include "game/match/match.h"
#include "game/player/player_update.h"
#include "game/records/input_script.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace player_test {

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The match target record of a machine, as the match step lists a machine in play.
inline _TARGET target_of(const _PLAYERDATA& p, int32_t index) {
    _TARGET t;
    t.init();
    t.id = p.id;
    t.slot = index + 1;
    t.team = p.match.team;
    t.flag_word = static_cast<int16_t>(p.match.player_flags & 0xFFFF);
    t.kind = p.kind;
    t.camera_target = p.match.camera_target;
    t.camera_pitch = p.match.camera_pitch;
    std::snprintf(t.name, sizeof t.name, "%s", p.name);
    t.last_attacker = p.match.last_attacker;
    t.pitch = p.pitch;
    t.yaw = p.yaw;
    const uint8_t radio = p.voice.chat_state >= 20 ? static_cast<uint8_t>(p.voice.chat_state - 20) : 0;
    t.set(p.match.eye, p.velocity, p.voice.hit_head, p.voice.hit_range, p.match.hp_gauge, p.match.hp_gauge_trail,
          radio, p.match.guard_state, p.grounded);
    return t;
}

class Scripted_match {
public:
    Scripted_match() : random_(11) {}
    ~Scripted_match() {
        match_.destroy();
        set_simulation_random(nullptr);
    }

    // Loads the starter data of the working folder and starts a match of the given
    // machines (character, team) on the rule's stage, every machine placed in play.
    bool start(const std::vector<std::pair<int32_t, uint8_t>>& machines, const char* map_file = "map00.mqo") {
        set_simulation_random(&random_);
        Match_services services;
        services.map_load_wait_ms = 0;
        match_.construct(services);
        load_all_resources(match_);
        _GAMERULE rule;
        rule.init();
        std::snprintf(rule.mapname, sizeof rule.mapname, "%s", map_file);
        std::vector<_LOBBYENTRY> table;
        for (const auto& [character, team] : machines) {
            _LOBBYENTRY e;
            e.init();
            e.slot.character = character;
            e.slot.team = team;
            e.extra = -1;    // any free point of the group
            std::snprintf(e.slot.name, sizeof e.slot.name, "pilot%zu", table.size());
            table.push_back(e);
        }
        if (!match_.setup(0, table.data(), static_cast<int32_t>(table.size()), 0, rule, 0)) return false;
        match_.place_players(false);
        inputs_.assign(table.size(), {});
        for (_INPUTDATA_EX& in : inputs_) in.init();
        return true;
    }

    _MATCH& match() { return match_; }
    // This match's random source becomes the simulation's (each match draws its own).
    void use_random() { set_simulation_random(&random_); }
    _PLAYERDATA& machine(int i) { return *match_.player(i); }
    _INPUTDATA_EX& input(int i) { return inputs_[static_cast<size_t>(i)]; }

    // Puts machine i at a point facing yaw, standing on the floor there.
    void place(int i, Vec3 point, float yaw) {
        _PLAYERDATA& p = machine(i);
        p.respawn(false, false, point, yaw, match_.map.grid);
        p.force_motion(0);
        p.update_camera(1, match_.map.grid);
    }

    // One frame: the match target list from the machines in play, then every machine's
    // update with its input, in player order.
    void step() {
        use_random();
        target_list_clear(match_.targets);
        for (int i = 0; i < match_.player_count; ++i) {
            const _PLAYERDATA& p = machine(i);
            if (p.match.life_state == 0 && p.match.motion < MOTION_OUT_OF_PLAY && p.hp > 0)
                target_list_add(match_.targets, target_of(p, i));
        }
        for (int i = 0; i < match_.player_count; ++i) {
            _HITLIST& hits = match_.hit_lists[static_cast<size_t>(i)];
            hits.init();
            Player_update_world world;
            world.grid = &match_.map.grid;
            world.hit_model = &match_.resources.hit_models[machine(i).character];
            world.targets = &match_.targets;
            world.hits = &hits;
            machine(i).update(inputs_[static_cast<size_t>(i)], world, nullptr);
        }
    }

private:
    Seeded_random random_;
    _MATCH match_;
    std::vector<_INPUTDATA_EX> inputs_;
};

// Calls test(grid) with the floor grid of each starter stage, loaded in a match of one
// machine (the working folder must hold the starter data).
template <class Test>
void on_starter_stages(Test&& test) {
    for (const char* stage : {"map00.mqo", "map01.mqo"}) {
        SCOPED_TRACE(stage);
        Scripted_match m;
        ASSERT_TRUE(m.start({{0, 0}}, stage));
        test(m.match().map.grid);
    }
}

// A script's frames as the network input record (no reported view).
inline _INPUTDATA_EX scripted_input(Input_script& script) {
    _INPUTDATA_EX ex;
    ex.init();
    script.next(ex.input);
    return ex;
}

} // namespace player_test
