// The client's drawn match step puts the machines' flames into the effect list, and
// stepping it so changes nothing the simulation hashes: a drawing world and a headless
// world fed the same inputs hash alike on every frame.
#include "game/core/random_source.h"
#include "game/match/match.h"
#include "game/match/match_hash.h"
#include "game/records/game_type.h"
#include "game/records/input_record.h"
#include "tests/data/data_test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// A match world with its own seeded random source, installed around each of its steps.
struct Seeded_world {
    Seeded_random random{21};
    _MATCH match;

    bool start() {
        set_simulation_random(&random);
        Match_services services;
        services.map_load_wait_ms = 0;
        match.construct(services);
        match.server_build = 0;   // the client's rules (a world without a device is the server's)
        data_test::console_of([&] { load_all_resources(match); });
        _GAMERULE rule;
        rule.init();
        std::vector<_LOBBYENTRY> table(2);
        for (int i = 0; i < 2; ++i) {
            table[i].init();
            table[i].slot.character = 0;
            table[i].slot.team = static_cast<uint8_t>(i);
            table[i].extra = SLOT_VALUE_IN_PLAY;
        }
        if (!match.setup(0, table.data(), 2, 0, rule, 0)) return false;
        match.place_players(false);
        match.phase = 2;
        return true;
    }
    void step(const _INPUTDATA_EX* inputs, const Match_step_view* view) {
        set_simulation_random(&random);
        match.step(inputs, view);
    }
    ~Seeded_world() {
        match.destroy();
        set_simulation_random(nullptr);
    }
};

class MatchTrails : public data_test::Bin_folder_test {};

TEST_F(MatchTrails, ADrawnBladeSwingShowsItsFlameAndHashesAsTheHeadlessStep) {
    Seeded_world drawn, headless;
    ASSERT_TRUE(drawn.start());
    ASSERT_TRUE(headless.start());
    ASSERT_EQ(match_state_hash(drawn.match), match_state_hash(headless.match));

    std::array<_INPUTDATA_EX, 2> inputs;
    for (_INPUTDATA_EX& in : inputs) in.init();
    Match_step_view view;
    view.drawn_frame = true;
    int flame_frames = 0;
    for (int frame = 0; frame < 60; ++frame) {
        // Machine 0 swings its blade (the close weapon's attack): its motion asks for
        // the flame of its first trail record.
        update_button_state(inputs[0].input.buttons[BUTTON_ATTACK2], frame == 5);
        update_button_state(inputs[1].input.buttons[BUTTON_ATTACK2], false);
        drawn.match.effect_draws.clear();
        drawn.step(inputs.data(), &view);
        headless.step(inputs.data(), nullptr);
        ASSERT_EQ(match_state_hash(drawn.match), match_state_hash(headless.match)) << "frame " << frame;
        const Weapon_trail& record = drawn.match.player(0)->weapon_trails[0];
        bool flame = false;
        for (const _DRAWITEM* i = drawn.match.effect_draws.first(); i; i = i->next)
            flame |= i->flags == 0x2002 && i->model_index == record.model1;
        EXPECT_EQ(flame, record.count == 1) << "frame " << frame;
        flame_frames += flame;
        EXPECT_EQ(headless.match.player(0)->weapon_trails[0].count, 0) << "the headless step draws nothing";
    }
    EXPECT_GE(flame_frames, 20) << "the flame shows while the blade swings";
}

} // namespace
