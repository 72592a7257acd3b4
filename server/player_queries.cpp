/*
 * Moves the registry's players through a match by rewriting their own state, slot and ready byte;
 * the one result kept outside them is the registry's participant count. Selection ends when
 * selection_complete says so, assign_slots then numbers the selected players, and
 * reset_after_match puts playing ones back to selecting for the next round. Nothing here sets the
 * playing state, on which both reset_after_match and remove_player depend. Slot lookups read the
 * numbers that assign_slots handed out.
 */
#include "server/player_queries.h"

#include "game/records/rule_records.h"
#include "net/messages.h"
#include "net/player_manager.h"
#include "platform/os/console.h"
#include "server/input_collector.h"

#include <cstring>
#include <mutex>
#include <string>

namespace {

// Playing and spectating players fall outside, so count_participants gives 0 once everyone is in
// the match.
bool in_selection(int32_t state) {
    return state == CHARASELECT_STATE_PLAYER_SELECTING || state == CHARASELECT_STATE_PLAYER_SELECTED;
}

} // namespace

void Server_players::set_ready(uint32_t socket) {
    std::lock_guard<std::recursive_mutex> hold(registry_.lock);
    // An unknown connection is passed over silently, as the player may have been removed before
    // its message is handled.
    if (Player* p = registry_.find(socket)) p->ready = 2;
}

// Only ready byte 1 holds the answer back: bytes 2, 2 and 0 give true, and so does an empty
// registry.
bool Server_players::all_ready() {
    std::lock_guard<std::recursive_mutex> hold(registry_.lock);
    // A spectator's ready message is forwarded when it comes, but the players of the
    // match do not wait for it.
    for (const auto& [key, p] : registry_.players)
        if (p->ready == 1 && p->state != CHARASELECT_STATE_PLAYER_SPECTATING) return false;
    return true;
}

bool Server_players::selection_complete() {
    std::lock_guard<std::recursive_mutex> hold(registry_.lock);
    // Stays false with no players or only spectators, so a match cannot begin with nobody in it.
    bool selected = false;
    for (const auto& [key, p] : registry_.players) {
        if (p->state == CHARASELECT_STATE_PLAYER_SELECTING) return false;
        if (p->state == CHARASELECT_STATE_PLAYER_SELECTED) selected = true;
    }
    return selected;
}

uint32_t Server_players::count_participants() {
    std::lock_guard<std::recursive_mutex> hold(registry_.lock);
    uint32_t n = 0;
    for (const auto& [key, p] : registry_.players)
        if (in_selection(p->state)) ++n;
    return n;
}

void Server_players::reset_after_match() {
    std::lock_guard<std::recursive_mutex> hold(registry_.lock);
    for (const auto& [key, p] : registry_.players) {
        const int32_t state = p->state == CHARASELECT_STATE_PLAYER_PLAYING ? CHARASELECT_STATE_PLAYER_SELECTING : p->state;
        // The slot is handed back unchanged; it is assign_slots that replaces it at the next
        // start.
        p->set_authority(p->id, p->slot, state, p->score);
        p->ready = 0;
    }
}

uint32_t Server_players::assign_slots() {
    std::lock_guard<std::recursive_mutex> hold(registry_.lock);
    // Grows only for selected players, so slots have no gaps: selected, spectating, selected gives
    // 0, -1, 1 and a count of 2.
    int32_t next = 0;
    for (const auto& [key, p] : registry_.players) {
        if (p->state != CHARASELECT_STATE_PLAYER_SELECTED) {
            p->set_authority(p->id, -1, p->state, p->score);
            continue;
        }
        p->set_authority(p->id, next, p->state, p->score);
        qv::console_write_cp932(std::string(field_text(p->entry.slot.name, sizeof p->entry.slot.name)) + ":" +
                                std::to_string(next) + "\n");
        ++next;
    }
    registry_.participant_count = static_cast<uint32_t>(next);
    qv::console_printf("assigned=%d\n", next);
    return registry_.participant_count;
}

bool Server_players::find_socket_by_slot(int32_t slot, uint32_t* out) {
    // Slot -1 is shared by everyone without a place, so looking it up would return an arbitrary
    // one of them.
    if (!out || slot < 0) return false;
    std::lock_guard<std::recursive_mutex> hold(registry_.lock);
    for (const auto& [key, p] : registry_.players) {
        if (p->slot == slot) {
            *out = key;
            return true;
        }
    }
    return false;
}

bool Server_players::has_client_key(const uint8_t (&key)[16]) {
    std::lock_guard<std::recursive_mutex> hold(registry_.lock);
    for (const auto& [k, p] : registry_.players)
        if (std::memcmp(p->client_key, key, sizeof key) == 0) return true;
    return false;
}

bool Server_players::has_socket(uint32_t socket) {
    std::lock_guard<std::recursive_mutex> hold(registry_.lock);
    return registry_.players.count(socket) != 0;
}

int32_t Server_players::remove_player(uint32_t socket, INPUT_PACKET_MANAGER& collector, bool say) {
    std::lock_guard<std::recursive_mutex> hold(registry_.lock);
    Player* p = registry_.find(socket);
    if (!p) return -1;
    // Copied first, because p must not be used once the registry has dropped the player.
    const int32_t id = p->id;
    // Only a player of the running match holds a slot of the collector; the slot
    // number of anyone else names another player's slot or none.
    if (p->state == CHARASELECT_STATE_PLAYER_PLAYING) collector.remove_slot(p->slot);
    registry_.ids.release(id, say);
    registry_.remove(socket);
    return id;
}
