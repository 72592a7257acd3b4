#pragma once
// The server's queries and updates over the registry of players: readiness after the
// match start, the end of character selection, participants, match slots, and lookups
// by slot, client key and connection. Each takes the registry's lock for its whole
// walk (recursive: a caller may already hold it), because the send thread may remove
// a player meanwhile.
#include <cstdint>

class INPUT_PACKET_MANAGER;
class Player_Manager;

class Server_players {
public:
    explicit Server_players(Player_Manager& registry) : registry_(registry) {}

    // The player of the connection gets ready byte 2 (its ready message arrived).
    void set_ready(uint32_t socket);
    // False while any player but a spectator still has ready byte 1 (a spectator
    // that never says it is ready holds nobody back).
    bool all_ready();
    // False while anyone is selecting; then true when at least one player is selected.
    bool selection_complete();
    // Players selecting or selected.
    uint32_t count_participants();
    // After a match: players in it go back to selecting; every ready byte 0.
    void reset_after_match();
    // Match start: the selected players, in connection order, get slots 0, 1, 2 ...
    // ("%s:%d" with name and slot each, then "assigned=%d"); everyone else gets slot
    // -1, so no watcher keeps the slot of an earlier match. The participant count
    // becomes the number of slots given, which is returned.
    uint32_t assign_slots();
    // The connection of the player in the match holding the slot; false when none,
    // or when out is null.
    bool find_socket_by_slot(int32_t slot, uint32_t* out);
    bool has_client_key(const uint8_t (&key)[16]);
    bool has_socket(uint32_t socket);

    // A player leaves at once, in one step under the lock: its collector slot is
    // removed when it plays in the match, its id goes back to the pool and it leaves
    // the registry. Its id, or -1 when no player is registered under the connection
    // (so a second removal of the same player, from whichever thread, does nothing).
    // say: the id's line is printed.
    int32_t remove_player(uint32_t socket, INPUT_PACKET_MANAGER& collector, bool say = true);

private:
    Player_Manager& registry_;
};
