#pragma once
// The few values the whole server shares: the rule of the lobby and of the next match,
// the map choice, the run and registration flags, the participant limit, and the control
// state of the lobby and the match (server state, current frame, match start time, the
// computer players' AI objects).
//
// The main thread (message loop, tick, handlers) owns them. The two flags another thread
// may touch are atomic: `server_running` (a signal handler or the status window clears it)
// and `regist_refresh` (the list registration worker takes it).
#include "game/ai/enemy_ai.h"
#include "game/records/rule_records.h"
#include "net/packet_types.h"

#include <atomic>
#include <cstdint>
#include <vector>

// `server_state` holds SERVER_STATE_LOBBY or SERVER_STATE_GAME, the values the state-change
// message carries.
// One computer player's AI and the match player it drives.
struct Server_cpu_ai {
    _ENEMYAI ai;
    int32_t player_index;
};

struct Server_State {
    _GAMERULE running_rule;          // the lobby's rule and the next match's
    uint32_t map_index = 0;          // position in the configuration's map list
    std::atomic<uint8_t> server_running{1};  // the loop and the tick stop when not 1
    std::atomic<uint8_t> regist_refresh{0};  // the list registration is renewed and this cleared
    int8_t participant_limit = 0;    // players selecting or selected at once
    int32_t server_state = static_cast<int32_t>(SERVER_STATE_LOBBY);
    int32_t current_frame = 0;       // the frame whose inputs are being collected; 0 in the lobby
    uint32_t game_start_time = 0;    // time_get_time() at match start
    std::vector<Server_cpu_ai> cpu_ai_list;  // one per computer player and CORE in a match

    Server_State();

    // Lobby: (SERVER_STATE_LOBBY, frame 0, no AI). Match: (SERVER_STATE_GAME, frame 1 or
    // more, one AI per computer player). The tick and the match start keep to these.
    bool in_lobby() const;
    bool in_match() const;
    // Back to the lobby: state 2, frame 0, the AI list emptied.
    void enter_lobby();
    // Into a match starting now: state 1, frame 1, the start time; the AI list is the
    // caller's to fill.
    void enter_match(uint32_t now_ms);
};

// The program's one instance, created on first use and kept until exit.
Server_State& server_shared_state();
