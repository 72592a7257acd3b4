/*
 * Applies the server's lobby messages to the client's player registry. A message passes a type
 * filter and a length check before its payload is read, and ids of incoming entries are
 * range-checked before they become map keys. The registry lock is held from there to the return,
 * so a list's clearing and refilling appear as one step to other threads that take it.
 */
#include "net/player_mirror.h"

#include "net/messages.h"
#include "net/player_manager.h"
#include "platform/os/console.h"

#include <cstring>
#include <mutex>

namespace {

// Tested while still signed: cast to a key, -1 would become 4,294,967,295.
bool id_valid(int32_t id) { return id >= 0 && id < Uniq_Number::SIZE; }

// The entries of a hello or list, checked whole before any is applied.
bool entries_valid(const uint8_t* count_at, const uint8_t* entries_at, uint32_t& count) {
    count = wire_u32(count_at);
    // Bounds the loop below before a count from the wire decides how many entries are read.
    if (count > LOBBY_MAX_ENTRIES) {
        qv::console_printf("player list refused: count %u\n", count);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t id = read_entry(entries_at + i * sizeof(_PLAYERSLOT_EX)).slot.id;
        if (!id_valid(id)) {
            qv::console_printf("player list refused: id %d\n", id);
            return false;
        }
    }
    return true;
}

void add_entries(Player_Manager& mirror, const uint8_t* entries_at, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const _PLAYERSLOT_EX entry = read_entry(entries_at + i * sizeof(_PLAYERSLOT_EX));
        // A repeated id replaces the earlier Player, so the last entry wins. Only socket and entry
        // are filled; the Player's own id, slot, state and score stay 0.
        mirror.add(static_cast<uint32_t>(entry.slot.id)).entry = entry;
    }
}

bool single_entry(const PacketData& p, _PLAYERSLOT_EX& entry) {
    entry = read_entry(packet_payload(p));
    if (id_valid(entry.slot.id)) return true;
    qv::console_printf("player entry refused: id %d\n", entry.slot.id);
    return false;
}

} // namespace

bool mirror_lobby_message(Player_Manager& mirror, const PacketData& p) {
    const uint32_t type = packet_type(p);
    if (type != PACKET_TYPE_SERVER_HELLO && type != PACKET_TYPE_PLAYER_LIST && type != PACKET_TYPE_SERVER_JOIN &&
        type != PACKET_TYPE_SERVER_PLAYER_ENTRY && type != PACKET_TYPE_SERVER_LEAVE)
        return false;
    if (!packet_length_accept(p)) return false;
    const uint8_t* payload = packet_payload(p);
    std::lock_guard<std::recursive_mutex> hold(mirror.lock);
    uint32_t count = 0;
    _PLAYERSLOT_EX entry;
    switch (type) {
    case PACKET_TYPE_SERVER_HELLO:
        if (!entries_valid(payload + SERVER_HELLO_OFS_COUNT, payload + SERVER_HELLO_OFS_ENTRIES, count)) return false;
        add_entries(mirror, payload + SERVER_HELLO_OFS_ENTRIES, count);
        return true;
    case PACKET_TYPE_PLAYER_LIST:
        if (!entries_valid(payload + PLAYER_LIST_OFS_COUNT, payload + PLAYER_LIST_OFS_ENTRIES, count)) return false;
        // Cleared only after the whole list has passed, so a refused one leaves the old players in
        // place. Pointers from an earlier find dangle after this.
        mirror.clear();
        add_entries(mirror, payload + PLAYER_LIST_OFS_ENTRIES, count);
        return true;
    case PACKET_TYPE_SERVER_JOIN:
        if (!single_entry(p, entry)) return false;
        // A join for a known id keeps the stored entry and still counts as taken.
        if (!mirror.find(static_cast<uint32_t>(entry.slot.id))) mirror.add(static_cast<uint32_t>(entry.slot.id)).entry = entry;
        return true;
    case PACKET_TYPE_SERVER_PLAYER_ENTRY:
        if (!single_entry(p, entry)) return false;
        // An update for an unknown id adds no player.
        if (Player* known = mirror.find(static_cast<uint32_t>(entry.slot.id))) known->entry = entry;
        return true;
    default:
        mirror.remove(wire_u32(payload));
        return true;
    }
}
