#pragma once
// A match world of the starter data without a device, as the server and the tools
// build it, for the match tests: its resources loaded in the program folder, with a
// seeded simulation source installed for the length of each test.
#include "game/core/random_source.h"
#include "game/match/match.h"
#include "game/records/game_type.h"
#include "tests/data/data_test_util.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace match_test {

// A start-table entry of machine `character` (variant 0) on a team.
inline _LOBBYENTRY entry(int32_t character, uint8_t team) {
    _LOBBYENTRY e;
    e.init();
    e.slot.character = character;
    e.slot.team = team;
    e.extra = SLOT_VALUE_IN_PLAY;
    return e;
}

// A world built as the server builds it, its resources loaded (quietly) from the
// working folder.
inline void construct_headless(_MATCH& match) {
    Match_services services;
    services.map_load_wait_ms = 0;
    match.construct(services);
    data_test::console_of([&] { load_all_resources(match); });
}

class Headless_match_test : public data_test::Bin_folder_test {
protected:
    explicit Headless_match_test(uint64_t seed) : random_(seed) {}
    void SetUp() override {
        Bin_folder_test::SetUp();
        set_simulation_random(&random_);
        construct_headless(match_);
    }
    void TearDown() override {
        match_.destroy();
        set_simulation_random(nullptr);
        Bin_folder_test::TearDown();
    }

    Seeded_random random_;
    _MATCH match_;
};

} // namespace match_test
