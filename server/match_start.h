#pragma once
// The start of a match, from the moment the last player in the lobby has chosen.
//
// The start resolves the machines chosen at random, gives the teams (free-for-all,
// random teams redrawn when they repeat the previous match's, balancing), builds the
// start table of the selected players, fills empty places with computer players, adds
// the CORE entity of the two core maps, and tells every player: one
// PACKET_TYPE_SERVER_PLAYER_ENTRY per selected player, then PACKET_TYPE_START_TABLE.
// One second later the server switches to the game (PACKET_TYPE_STATE_CHANGE), builds
// the match world, resets the input collector, opens the match log and moves the
// players into the match.
//
// The start runs in two calls so that nothing sleeps: `begin` does everything up to
// and including queueing the start table, and `finish` the rest, called by the
// program's loop once `due` says the second has passed. The player lock is held only
// inside each call, never across the wait or the map load.
//
// Every random draw goes through the simulation's random source
// (game/core/random_source.h), so a test that installs a seeded source gets the same
// machines and teams on every run.
//
// Computer players fill up to MATCH_MAX_PLAYERS participants; on a core map the CORE
// is added after them in every case, so its table holds up to MATCH_MAX_MACHINES.
//
// Wiring in the program (one object for the whole run):
//   Server_world_start world_start(world);
//   Server_network_outbox outbox(server_network());
//   Server_match_log log;
//   Server_match_start start({server_shared_state(), cfg.item.rule, player_manager(),
//                             input_packet_manager(), world_start, outbox, log});
//   selection handler, once nobody is selecting:  start.begin(qv::time_get_time());
//   every pass of the loop:  if (start.due(now)) start.finish(now);
#include "game/ai/enemy_ai.h"
#include "game/records/game_type.h"
#include "game/records/rule_records.h"
#include "net/packet.h"
#include "server/server_state.h"
#include "server/server_world.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class INPUT_PACKET_MANAGER;
class Player;
class Player_Manager;
class Server_network;
struct _REPLAY;

// The start table's record field after the 68-byte slot part (the slot value), for
// every player: in play from the intro's end, at any free point of its group.
constexpr int32_t START_RECORD_EXTRA = SLOT_VALUE_IN_PLAY;
// The armour byte of a computer player's record.
constexpr uint8_t CPU_ARMOUR_TENTHS = 10;
// A computer player's first field is this plus its computer-player number.
constexpr int32_t CPU_FIRST_FIELD_BASE = 100;
// The machine and the name of the CORE entity of the core maps.
constexpr int32_t CORE_MACHINE = 13;
constexpr const char* CORE_NAME = "CORE";
// The core maps: map 20 puts a CORE on team 0, map 22 one on team 1.
constexpr int32_t CORE_MAP_TEAM0 = 20;
constexpr int32_t CORE_MAP_TEAM1 = 22;
// The wait between the start table and the switch to the game.
constexpr uint32_t MATCH_START_WAIT_MS = 1000;
// Draws of random teams at most (the first and its redraws): the last stands even when
// it repeats the previous match's teams.
constexpr int MATCH_START_MAX_REDRAWS = 16;
// The replay mode and level a match log is made with (a network match).
constexpr int32_t MATCH_LOG_MODE = 0;
constexpr int32_t MATCH_LOG_LEVEL = 9;

// Where the start's messages go: each call queues one message to every player.
class Server_outbox {
public:
    virtual ~Server_outbox() = default;
    virtual void queue_to_all(const PacketData& message) = 0;
    // The match's frame channels: open (whatever an earlier match left on them
    // dropped, then its inputs from frame 1 on taken) before the switch to the game is
    // sent, so no client's first input can arrive before they are; closed again when
    // the match cannot be set up. Nothing by default.
    virtual void match_frames(bool open) { (void)open; }
};

// The outbox of the program: broadcasts through the server transport to players of
// every state.
class Server_network_outbox final : public Server_outbox {
public:
    explicit Server_network_outbox(Server_network& network) : network_(network) {}
    void queue_to_all(const PacketData& message) override;
    void match_frames(bool open) override;

private:
    Server_network& network_;
};

// The match world as the start needs it: which machines can be played, and the setup.
class Match_start_world : public Machine_catalog {
public:
    // Sets the match up from the rule and the start table; item_interval is the
    // seconds between timed item drops (0: none).
    virtual Server_setup_result setup(const _GAMERULE& rule, const _PLAYERTABLE& table, uint16_t item_interval) = 0;
};

// The program's world: the server's match world with its loaded roster.
class Server_world_start final : public Match_start_world {
public:
    explicit Server_world_start(Server_world& world) : world_(world) {}
    bool machine_loaded(int32_t machine, int32_t variant) const override;
    Server_setup_result setup(const _GAMERULE& rule, const _PLAYERTABLE& table, uint16_t item_interval) override;

private:
    Server_world& world_;
};

// The match log: the switch, set at each match start from the configuration, and the
// log of the current match, if any.
struct Server_match_log {
    bool logging = false;
    std::unique_ptr<_REPLAY> current;

    Server_match_log();
    ~Server_match_log();
    // A new log for a match (a log left from an earlier match is dropped unwritten):
    // the first bytes of the rule a replay keeps, the start table, mode 0 and level 9.
    void start(const _GAMERULE& rule, const _PLAYERTABLE& table);
    // The records of one stepped frame while logging, keyed by its number: its status
    // when the step reported a change, and its snapshots (every player's at its
    // place, the places beyond them as initialised). Nothing when not logging.
    void record_frame(int32_t frame, const Server_frame& result);
};

// What the start needs from the rest of the server.
struct Match_start_services {
    Server_State& state;             // running rule, server state, frame, start time, AI list
    const _GAMERULE& config_rule;    // the configuration's rule: computer players' percentages, log switch
    Player_Manager& registry;
    INPUT_PACKET_MANAGER& collector;
    Match_start_world& world;
    Server_outbox& outbox;
    Server_match_log& log;
};

// The start record of a selected player: its slot part (the name as 32 bytes) and the
// three percentages boost, ammunition, armour; the field after the slot part is kept.
void make_start_record(_LOBBYENTRY& record, const _PLAYERSLOT& slot, int32_t boost, int32_t ammunition,
                       int32_t armour);

// Builds the start and holds what has to survive until the switch to the game. The
// program keeps one for its whole run (it remembers the previous match's teams).
class Server_match_start {
public:
    explicit Server_match_start(const Match_start_services& services);

    // Everything up to and including queueing the start table, under the player lock.
    // False, with one line and nothing changed (the players stay in the lobby), when a
    // start is already under way, no player is selected, more players are selected than
    // a match holds, or the rule allows no machine that can be played. now_ms: the
    // millisecond clock; the switch is due MATCH_START_WAIT_MS later.
    bool begin(uint32_t now_ms);
    // A start has been begun and not finished.
    bool pending() const { return pending_; }
    // The wait is over (an unsigned difference, so the clock may wrap).
    bool due(uint32_t now_ms) const;
    // The switch to the game, the match world, the input collector, the log and the
    // players' states. Only when pending. When the world cannot be set up the server
    // goes back to the lobby (state change to the lobby queued, the selected players
    // selecting again) and the result says why; the caller then moves to another map.
    // refused when no start is pending.
    Server_setup_result finish(uint32_t now_ms);

    // The computer player for record b: team, computer-player number n. Its AI is made
    // and kept for the switch to the game.
    void make_cpu_player(_LOBBYENTRY& record, int32_t team, int32_t n, int32_t b);
    // A CORE-like entity: machine 13, the given colour, team and points byte.
    void make_core_entity(std::string_view name, _LOBBYENTRY& record, int32_t team, int32_t n, int32_t b,
                          int32_t colour, uint8_t points, int32_t boost, int32_t ammunition, int32_t armour);

    const _PLAYERTABLE& table() const { return table_; }
    // The rule the match world was set up with at the last finish.
    const _GAMERULE& match_rule() const { return match_rule_; }
    // Each position's team at the last start (0xFF: none yet).
    const uint8_t (&previous_teams() const)[TABLE_ENTRIES] { return previous_teams_; }

private:
    struct Human {
        uint32_t socket;
        int32_t slot;
    };

    // The assignment pass: ready bytes, random machines, teams; the number selected.
    int32_t assign_teams(int32_t& red, int32_t& blue);
    void balance_teams(int32_t red, int32_t blue, int32_t selected);
    // The start table and its messages, with the selected players in selected_.
    void build_table(uint32_t now_ms);
    bool repeats_previous_teams();
    void fill_computer_players(int32_t& red, int32_t& blue, int32_t capacity);
    void add_core(int32_t red, int32_t blue);
    void back_to_lobby();
    void add_ai(int32_t machine, int32_t variant, int32_t b);

    Match_start_services s_;
    _PLAYERTABLE table_{};
    _GAMERULE match_rule_{};
    uint8_t previous_teams_[TABLE_ENTRIES];
    std::vector<Human> humans_;
    std::vector<Player*> selected_;  // in key order; only while begin holds the lock
    std::vector<Server_cpu_ai> ais_;
    uint32_t begun_at_ = 0;
    bool pending_ = false;
};
