#pragma once
// The match server program without a display: settings read (or defaulted) and
// written, the first map chosen, the listening socket opened, "Server start", the
// network threads started, then the loop that runs the tick until the server is told
// to stop (SIGINT, SIGTERM or its quit path), and the orderly shutdown ("END").
#include <cstdint>

class Random_source;
class Server_cfg;
struct Server_State;

// The map list the server plays: the configuration's, or SERVER_DEFAULT_MAP alone
// when the configuration names none.
void server_fill_default_map(Server_cfg& cfg);

// The first map of a run: with map_random a draw among the list, otherwise the map
// index kept, or 0 when it is past the list. The list must not be empty.
void choose_first_map(const Server_cfg& cfg, Server_State& state, Random_source& random);

// The map at the state's map index into the running rule: its name (at most 31
// characters) and the number read from it (0 when it has none).
void set_running_map(const Server_cfg& cfg, Server_State& state);

// The whole program: start-up, loop, shutdown. The exit code (0 after an orderly
// shutdown, 1 when the server could not listen or start its threads).
int run_server_program();
