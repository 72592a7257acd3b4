#pragma once
// The players of the room as both programs see them. On the server the registry is
// the authority, keyed by connection id; on the client it mirrors the server's,
// keyed by player id and rebuilt from the lobby messages.
#include "game/records/rule_records.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

// The pool of player ids 0..63 (server). Ids come back last in, first out: the id
// released last is the next one handed out.
class Uniq_Number {
public:
    static constexpr int SIZE = 64;

    Uniq_Number();
    virtual ~Uniq_Number() = default;

    // The next free id ("get id=%d" when say is set), or -1 when all are taken.
    int get(bool say = true);
    // Return a taken id ("release id=%d" when say is set). An id outside 0..63 or not
    // taken now is ignored, so a failed get's -1 or a repeated release cannot
    // duplicate an id.
    void release(int id, bool say = true);
    int taken() const;

private:
    mutable std::mutex lock_;
    int stack_[SIZE];
    int taken_count_ = 0;
    bool is_taken_[SIZE] = {};
};

// One peer.
class Player {
public:
    Player();
    virtual ~Player() = default;

    uint32_t socket = 0;      // server: the connection id; client: the player id it was added under
    uint8_t ready = 0;        // 0 outside the start handshake, 1 waiting for the ready message, 2 arrived
    uint8_t lag_mark = 0;     // set while the server repeats the peer's last input
    uint8_t client_key[16] = {};
    _PLAYERSLOT_EX entry;

    // Server: the fields only the server decides. A peer's own entry update (its
    // selection) may not change them; they are written back over it.
    int32_t id = 0;
    int32_t slot = 0;
    int32_t state = 0;
    int32_t score = 0;

    // Server: set the server-decided fields and write them into the entry.
    void set_authority(int32_t player_id, int32_t slot_index, int32_t select_state, int32_t carried_score);
    // Server: take a peer's whole entry (its choices, battle record and ping), then
    // write id, slot, state, score and the name given at its hello back over it.
    void take_client_entry(const _PLAYERSLOT_EX& from_client);
};

class Player_Manager {
public:
    virtual ~Player_Manager() = default;

    // Recursive: a builder that reads the registry takes it itself, also when its
    // caller already holds it.
    std::recursive_mutex lock;
    std::map<uint32_t, std::unique_ptr<Player>> players;  // ascending key
    Uniq_Number ids;
    uint32_t participant_count = 0;       // server: players given a match slot
    std::atomic<uint8_t> net_running{0};  // client: the network match runs

    // A new player under the key; one already stored under it is replaced.
    Player& add(uint32_t key);
    void remove(uint32_t key);
    void clear();
    // The player under the key, or null. The caller holds the lock while it uses it.
    Player* find(uint32_t key);
    size_t count();
};

// The one registry of the program.
Player_Manager& player_manager();
