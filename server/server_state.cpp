/*
 * Moves the shared state between its lobby and match forms and tests for each, with every caller
 * of server_shared_state given the same object.
 */
#include "server/server_state.h"

Server_State::Server_State() {
    running_rule.set_defaults();
}

bool Server_State::in_lobby() const {
    return server_state == static_cast<int32_t>(SERVER_STATE_LOBBY) && current_frame == 0 && cpu_ai_list.empty();
}

// The AI list is not tested, since enter_match leaves it empty for its caller to fill.
bool Server_State::in_match() const {
    return server_state == static_cast<int32_t>(SERVER_STATE_GAME) && current_frame >= 1;
}

void Server_State::enter_lobby() {
    server_state = static_cast<int32_t>(SERVER_STATE_LOBBY);
    current_frame = 0;
    cpu_ai_list.clear();
}

void Server_State::enter_match(uint32_t now_ms) {
    server_state = static_cast<int32_t>(SERVER_STATE_GAME);
    current_frame = 1;
    game_start_time = now_ms;
    cpu_ai_list.clear();
}

Server_State& server_shared_state() {
    static Server_State state;
    return state;
}
