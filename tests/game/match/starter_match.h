#pragma once
// A headless match world on the starter data for tests that need real machines on a
// real stage: the resources loaded (their lines kept off the console), the start table
// set up under the rule and every machine placed.
#include "game/match/match.h"
#include "tests/data/data_test_util.h"

namespace match_test {

// A lobby entry of a machine in variant A with the usual extra value.
inline _LOBBYENTRY starter_entry(int32_t character, uint8_t team) {
    _LOBBYENTRY e;
    e.init();
    e.slot.character = character;
    e.slot.type = 0;
    e.slot.team = team;
    e.extra = 8;
    return e;
}

// Builds match (no map-load wait) and starts it with the table under rule; false when
// the setup refuses. Call from inside the test program's folder (Bin_folder_test).
inline bool start_starter_match(_MATCH& match, const _LOBBYENTRY* table, int32_t count, const _GAMERULE& rule) {
    Match_services services;
    services.map_load_wait_ms = 0;
    match.construct(services);
    data_test::console_of([&] { load_all_resources(match); });
    if (!match.setup(0, table, count, 0, rule, 0)) return false;
    match.place_players(false);
    return true;
}

} // namespace match_test
