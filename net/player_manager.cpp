/*
 * Hands out player ids and keeps the players in a map by key. The ids have their own mutex, apart
 * from the registry's recursive lock, and erasing a player does not return its id; that takes a
 * separate release. Server-decided fields live both in the Player and in its entry, and
 * set_authority writes the two together.
 */
#include "net/player_manager.h"

#include "platform/os/console.h"

#include <cstring>

Uniq_Number::Uniq_Number() {
    for (int i = 0; i < SIZE; ++i) stack_[i] = i;
}

int Uniq_Number::get(bool say) {
    int id = -1;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (taken_count_ < SIZE) {
            id = stack_[taken_count_++];
            is_taken_[id] = true;
        }
    }
    // Printed after the lock is dropped, and also for a failed get, with -1.
    if (say) qv::console_printf("get id=%d\n", id);
    return id;
}

void Uniq_Number::release(int id, bool say) {
    std::lock_guard<std::mutex> hold(lock_);
    if (id < 0 || id >= SIZE || !is_taken_[id]) return;
    if (say) qv::console_printf("release id=%d\n", id);
    is_taken_[id] = false;
    // Free ids sit from taken_count_ upward. After three gets, release(0) lowers the count to 2
    // and stores 0 in stack_[2], which the next get returns.
    stack_[--taken_count_] = id;
}

int Uniq_Number::taken() const {
    std::lock_guard<std::mutex> hold(lock_);
    return taken_count_;
}

Player::Player() { entry.init(); }

void Player::set_authority(int32_t player_id, int32_t slot_index, int32_t select_state, int32_t carried_score) {
    id = player_id;
    slot = slot_index;
    state = select_state;
    score = carried_score;
    entry.slot.id = id;
    entry.slot.slot = slot;
    entry.slot.state = state;
    entry.slot.score = score;
}

void Player::take_client_entry(const _PLAYERSLOT_EX& from_client) {
    char name[sizeof entry.slot.name];
    std::memcpy(name, entry.slot.name, sizeof name);
    std::memcpy(&entry, &from_client, sizeof entry);
    std::memcpy(entry.slot.name, name, sizeof name);
    // The copy replaced only entry, so the Player's own fields still hold the server's values to
    // write back.
    set_authority(id, slot, state, score);
}

Player& Player_Manager::add(uint32_t key) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    auto player = std::make_unique<Player>();
    player->socket = key;
    // Moving the pointer into the map leaves the Player at its heap address, so this reference
    // stays valid.
    Player& added = *player;
    players[key] = std::move(player);
    return added;
}

void Player_Manager::remove(uint32_t key) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    players.erase(key);
}

void Player_Manager::clear() {
    std::lock_guard<std::recursive_mutex> hold(lock);
    players.clear();
}

Player* Player_Manager::find(uint32_t key) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    auto it = players.find(key);
    return it == players.end() ? nullptr : it->second.get();
}

size_t Player_Manager::count() {
    std::lock_guard<std::recursive_mutex> hold(lock);
    return players.size();
}

Player_Manager& player_manager() {
    static Player_Manager manager;
    return manager;
}
