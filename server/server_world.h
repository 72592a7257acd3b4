#pragma once
// The match server's match world: the one `_MATCH` of game/ built without a device, so
// it loads no textures, sounds or voices, draws nothing, has no camera and scores by
// the server's rules (kill chains, assists, the winners' bonus, respawn on request and
// computer players back at once). This file only hands the tick what it needs of it:
// the start-up load, a match set up from a start table, one frame stepped from the
// step slots, the frame's records and compressed batch, and the teardown.
//
// The world takes no lock and is used from the main thread only; the caller must not
// hold the player lock (or any other) across `setup`, which loads the map and may wait
// before the import.
#include "game/match/match.h"
#include "game/records/rule_records.h"
#include "game/records/snapshot_records.h"

#include <cstdint>
#include <string>
#include <vector>

class COMPRESSED_PACKET_MAKER;

enum class Server_setup_result {
    started,      // the round is set up: step it frame by frame
    refused,      // the rule or the start table cannot make a match (one line said why)
    map_failed,   // the map could not be loaded (one line said so); the world is empty
};

// What the step of one frame left for the tick to send.
struct Server_frame {
    int event = 0;                          // the step's code: 1 match over, 2 status changed
    _MATCHSTATUS status{};
    _PLAYERSNAPSHOT snapshots[MATCH_MAX_MACHINES]{};
    int32_t snapshot_count = 0;
};

class Server_world {
public:
    // map_load_wait_ms: the pause before a map import (0 in tests and tools).
    explicit Server_world(uint32_t map_load_wait_ms = 1000);
    ~Server_world();
    Server_world(const Server_world&) = delete;
    Server_world& operator=(const Server_world&) = delete;

    // Start-up: every roster character's skeleton, motions, motion index, hit model
    // and status blocks from the working folder; prints "Now loading" and then how
    // many machines loaded (a line of its own when none did). The machine count.
    int32_t load_data();
    int32_t machines_loaded() const;

    // A match from the rule and the start table: the humans first, then
    // table.cpu_count computer players. Random machines (CHARACTER_RANDOM) are drawn
    // first among those the rule allows (server_draw_machine). Any match still set up
    // is torn down first. A map that fails leaves the world torn down and safe to
    // step (nothing happens) and to tear down again.
    Server_setup_result setup(const _GAMERULE& rule, const _PLAYERTABLE& table);
    bool in_match() const { return match_.battle_ready; }
    int32_t player_count() const { return match_.player_count; }
    int32_t human_count() const { return match_.setup_value; }

    // One frame from the step slots: slot_count records, one per player in player
    // order (humans first), each as its client or computer player made it; the view
    // floats and bytes are brought into range by the player update. Then the frame's
    // status and snapshots are built. A slot count other than the player count steps
    // nothing (one line) and returns an empty frame.
    const Server_frame& step(const _INPUTDATA_EX* slots, int32_t slot_count);
    const Server_frame& frame() const { return frame_; }

    // The frame just stepped as one compressed batch on channel `frame_number`: its
    // status only when the step reported a change, every snapshot, the end. The maker
    // is cleared first; false (the maker cleared again) when it cannot be made.
    bool make_batch(uint32_t frame_number, COMPRESSED_PACKET_MAKER& maker) const;

    // Frees the match (players, shots, map); the loaded roster stays.
    void teardown();

    _MATCH& match() { return match_; }
    const _MATCH& match() const { return match_; }

private:
    _MATCH match_;
    Server_frame frame_;
};

// A machine drawn as the match start draws one: among the rule's enabled choices
// (`game_usechara` 0 to 8, choice c being machine c except 5 -> 8, 6 -> 5, 7 -> 6,
// 8 -> 7) whose machine is loaded, one draw of the simulation's random source; the
// variant drawn among 0 to 2 (a human's variant 2 on a machine above 4 becomes 0),
// then the first loaded variant when that one is not; the colour 0 to 3. False, with
// nothing drawn, when the rule leaves no loaded machine to choose.
bool server_draw_machine(const _GAMERULE& rule, const Character_roster& roster, bool computer_player,
                         _PLAYERSLOT& slot);

// The machines a match can play: which variants (0 to 3) of which machines are loaded.
class Machine_catalog {
public:
    virtual ~Machine_catalog() = default;
    virtual bool machine_loaded(int32_t machine, int32_t variant) const = 0;
};
// The same draw over any catalog of machines.
bool server_draw_machine(const _GAMERULE& rule, const Machine_catalog& machines, bool computer_player,
                         _PLAYERSLOT& slot);
// True when the rule enables a machine of the catalog (a draw can be made).
bool server_rule_allows_a_machine(const _GAMERULE& rule, const Machine_catalog& machines);

// The names in `folder` that begin with "map" (any case), files and folders alike,
// sorted; the working folder is left as it is. Empty when the folder cannot be read.
std::vector<std::string> list_map_folders(const std::string& folder);

// The configuration's next map after one that could not be loaded: one line naming
// the map and the index it goes on to; the index after map_index, round to 0 past
// map_count (the caller keeps it, as the shared state's map index).
uint32_t server_skip_failed_map(const _GAMERULE& rule, uint32_t map_index, uint32_t map_count);
