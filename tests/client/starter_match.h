#pragma once
// A small match of the starter data for the drawing tests: the world made with the
// given services (no device: headless), every shared resource loaded, one start
// entry per machine, the match set up as a free battle (mode 0) and its players
// placed. The test runs in the program folder (data_test::Bin_folder_test) and
// destroys the world itself.
#include "game/match/match.h"
#include "tests/data/data_test_util.h"
#include "tests/game/match/headless_match.h"

#include <cstdint>
#include <vector>

// Start entries are made with match_test::entry (machine, team).

// False when the match could not be set up (its line went to the captured console).
inline bool build_starter_match(_MATCH& match, const std::vector<_LOBBYENTRY>& table, const _GAMERULE& rule,
                                Match_services services = {}) {
    services.map_load_wait_ms = 0;
    match.construct(services);
    data_test::console_of([&] { load_all_resources(match); });
    bool made = false;
    data_test::console_of(
        [&] { made = match.setup(0, table.data(), static_cast<int32_t>(table.size()), 0, rule, 0); });
    if (!made) return false;
    match.place_players(false);
    return true;
}
