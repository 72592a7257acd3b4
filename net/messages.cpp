/*
 * Builds outgoing messages into a caller's packet and turns received ones back into records and
 * texts. A builder has the whole packet cleared and framed first, then writes its payload. The
 * readers copy fixed sizes without looking at the packet's length, so packet_length_accept has to
 * pass a message before one of them sees it. What depends on the room is read under the registry's
 * lock, and a join request goes from read_client_hello through check_client_hello to
 * hello_refusal_text.
 */
#include "net/messages.h"

#include "net/player_manager.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Shared by whichever threads check packets. Relaxed order is enough, since the number guards no
// other data.
std::atomic<uint64_t> length_drops{0};

// Every wire byte cleared, then the frame of a payload_bytes message; returns the payload.
uint8_t* begin_message(PacketData& p, uint32_t type, uint32_t channel, uint32_t payload_bytes) {
    // Whatever a builder leaves unwritten goes out as zero instead of bytes from the packet's
    // earlier use. The socket is cleared too, so it can only be set afterwards.
    std::memset(static_cast<void*>(&p), 0, sizeof p);
    packet_frame(p, type, channel, payload_bytes);
    return packet_payload(p);
}

// The record's own size becomes the payload length, so changing a record's layout also changes the
// length the receiver's rule must accept. The record must not lie inside p, which is cleared
// before the copy.
template <typename Record>
void make_record_message(PacketData& p, uint32_t type, uint32_t channel, const Record& record) {
    std::memcpy(begin_message(p, type, channel, sizeof record), &record, sizeof record);
}

void make_empty_message(PacketData& p, uint32_t type) { begin_message(p, type, 0, 0); }

void make_ping_like(PacketData& p, uint32_t type, uint32_t time) {
    // The payload is the time in bytes 0 to 3, four bytes left zero, then the fill from byte 8.
    uint8_t* payload = begin_message(p, type, 0, 8 + PING_FILL_BYTES);
    put_wire_u32(payload, time);
    std::memset(payload + 8, 0xff, PING_FILL_BYTES);
}

// Count and the first twelve entries in key order, under the registry's lock.
void put_entries(uint8_t* count_at, uint8_t* entries_at, Player_Manager& registry) {
    // The lock is recursive, so a caller already holding it can build a list.
    std::lock_guard<std::recursive_mutex> hold(registry.lock);
    uint32_t count = 0;
    for (const auto& [key, player] : registry.players) {
        if (count == LOBBY_MAX_ENTRIES) break;
        std::memcpy(entries_at + count * sizeof(_PLAYERSLOT_EX), &player->entry, sizeof(_PLAYERSLOT_EX));
        ++count;
    }
    // Written after the loop so that it matches the entries copied: with 13 players it says 12,
    // and the last in key order is left out.
    put_wire_u32(count_at, count);
}

// Makes a fixed text field safe to read as a C string. With width 4, "abcd" loses its last byte
// and becomes "abc", while "ab" has both remaining bytes zeroed, so nothing after the terminator
// is kept. The width must be at least 1.
void terminate(char* field, size_t width) {
    const size_t used = field_text(field, width).size();
    if (used == width) field[width - 1] = 0;
    else std::memset(field + used, 0, width - used);
}

} // namespace

// The view points into the field and is valid only as long as the field is. A field without a NUL
// yields its full width.
std::string_view field_text(const void* field, size_t width) {
    const char* text = static_cast<const char*>(field);
    return std::string_view(text, strnlen(text, width));
}

bool packet_length_accept(const PacketData& p) {
    const uint32_t type = packet_type(p);
    const uint32_t length = packet_length(p);
    if (packet_length_fits(type, length)) return true;
    // The rule is fetched only to word the line: a known type shows its permitted range, an
    // unknown one has none.
    const Packet_length_rule* rule = packet_length_rule(type);
    length_drops.fetch_add(1, std::memory_order_relaxed);
    if (rule)
        qv::console_printf("drop type=%x length=%u expected=%u..%u sock=%x\n", type, length, rule->min_length,
                           rule->max_length, p.socket);
    else
        qv::console_printf("drop unknown type=%x length=%u sock=%x\n", type, length, p.socket);
    return false;
}

uint64_t packet_length_drops() { return length_drops.load(std::memory_order_relaxed); }

void make_ping(PacketData& p, uint32_t client_time) { make_ping_like(p, PACKET_TYPE_PING, client_time); }
void make_ping_reply(PacketData& p, uint32_t echoed_time) { make_ping_like(p, PACKET_TYPE_PING_REPLY, echoed_time); }

bool make_client_hello(PacketData& p, const uint8_t (&client_key)[16], std::string_view name,
                       std::string_view password) {
    // A NUL inside the given password ends it here, so the length check and the copy see the same
    // bytes.
    const std::string_view typed = field_text(password.data(), password.size());
    // Tested before begin_message, so a refused password leaves the packet as it was.
    if (!hello_password_fits(typed)) {
        qv::console_printf("password longer than %zu bytes: not sent\n", HELLO_PASSWORD_MAX);
        return false;
    }
    uint8_t* payload = begin_message(p, PACKET_TYPE_CLIENT_HELLO, 0, HELLO_PAYLOAD);
    put_wire_u32(payload + HELLO_OFS_GAME_ID, PROTOCOL_GAME_ID);
    put_wire_u32(payload + HELLO_OFS_VERSION, PROTOCOL_VERSION);
    std::memcpy(payload + HELLO_OFS_KEY, client_key, sizeof client_key);
    qv::cp932_copy_field(reinterpret_cast<char*>(payload + HELLO_OFS_NAME), HELLO_NAME_FIELD, name);
    std::memcpy(payload + HELLO_OFS_PASSWORD, typed.data(), typed.size());
    return true;
}

void make_select_state(PacketData& p, const _PLAYERSLOT_EX& entry) {
    make_record_message(p, PACKET_TYPE_CLIENT_SELECT_STATE, 0, entry);
}

void make_client_input(PacketData& p, uint32_t frame, uint32_t slot, const _INPUTDATA_EX& input) {
    // The frame number travels in the channel field. Of the 292 payload bytes the slot takes 4,
    // which leaves 288 for the input record.
    uint8_t* payload = begin_message(p, PACKET_TYPE_CLIENT_INPUT, frame, 292);
    put_wire_u32(payload, slot);
    std::memcpy(payload + 4, &input, sizeof input);
}

void make_client_ready(PacketData& p) { make_empty_message(p, PACKET_TYPE_CLIENT_READY); }

void make_client_disconnect(PacketData& p, uint32_t socket) {
    make_empty_message(p, PACKET_TYPE_CLIENT_DISCONNECT);
    // Has to follow the framing, which zeroes the socket.
    p.socket = socket;
}

void make_game_rule(PacketData& p, const _GAMERULE& rule) { make_record_message(p, PACKET_TYPE_GAME_RULE, 0, rule); }
void make_chat_data(PacketData& p, const _CHATDATA& chat) { make_record_message(p, PACKET_TYPE_CHAT_DATA, 0, chat); }

void make_text_message(PacketData& p, std::string_view text) {
    uint8_t* payload = begin_message(p, PACKET_TYPE_ERROR, 0, ERROR_TEXT_FIELD);
    qv::cp932_copy_field(reinterpret_cast<char*>(payload), ERROR_TEXT_FIELD, text);
}

// The new player must be in the registry before this is called: the client refuses a reply whose
// list lacks the assigned id. The 8 bytes beyond a player list's 1108 carry that id and the join
// kind.
void make_hello_reply(PacketData& p, Player_Manager& registry, uint32_t join_kind, uint32_t assigned_id) {
    uint8_t* payload = begin_message(p, PACKET_TYPE_SERVER_HELLO, 0, 1116);
    put_wire_u32(payload + SERVER_HELLO_OFS_ID, assigned_id);
    put_entries(payload + SERVER_HELLO_OFS_COUNT, payload + SERVER_HELLO_OFS_ENTRIES, registry);
    put_wire_u32(payload + SERVER_HELLO_OFS_JOIN_KIND, join_kind);
}

void make_player_list(PacketData& p, Player_Manager& registry) {
    uint8_t* payload = begin_message(p, PACKET_TYPE_PLAYER_LIST, 0, 1108);
    put_entries(payload + PLAYER_LIST_OFS_COUNT, payload + PLAYER_LIST_OFS_ENTRIES, registry);
}

bool make_player_joined(PacketData& p, Player_Manager& registry, uint32_t socket) {
    // Held across the lookup and the copy, so the player cannot be removed in between by a thread
    // that takes the same lock. When the socket has no player, the packet is not touched.
    std::lock_guard<std::recursive_mutex> hold(registry.lock);
    const Player* player = registry.find(socket);
    if (!player) return false;
    make_record_message(p, PACKET_TYPE_SERVER_JOIN, 0, player->entry);
    return true;
}

void make_player_entry(PacketData& p, const _PLAYERSLOT_EX& entry) {
    make_record_message(p, PACKET_TYPE_SERVER_PLAYER_ENTRY, 0, entry);
}

void make_start_table(PacketData& p, const _PLAYERTABLE& table) {
    make_record_message(p, PACKET_TYPE_START_TABLE, 0, table);
}

void make_player_left(PacketData& p, uint32_t player_id) {
    put_wire_u32(begin_message(p, PACKET_TYPE_SERVER_LEAVE, 0, 4), player_id);
}

void make_state_change(PacketData& p, uint32_t server_state) {
    put_wire_u32(begin_message(p, PACKET_TYPE_STATE_CHANGE, 0, 4), server_state);
}

// The rule comes back byte for byte. Unlike read_chat_data, this does not terminate its texts, so
// code using them must bound them first.
_GAMERULE read_game_rule(const PacketData& p) {
    _GAMERULE rule;
    std::memcpy(&rule, packet_payload(p), sizeof rule);
    return rule;
}

_CHATDATA read_chat_data(const PacketData& p) {
    _CHATDATA chat;
    std::memcpy(&chat, packet_payload(p), sizeof chat);
    terminate(chat.name, sizeof chat.name);
    terminate(chat.text, sizeof chat.text);
    return chat;
}

std::string read_text_message(const PacketData& p) {
    return std::string(field_text(packet_payload(p), ERROR_TEXT_FIELD));
}

// Takes a position inside a payload, with a whole entry readable from there. Copying the bytes
// avoids any demand on that position's alignment.
_PLAYERSLOT_EX read_entry(const uint8_t* at) {
    _PLAYERSLOT_EX entry;
    std::memcpy(&entry, at, sizeof entry);
    terminate(entry.slot.name, sizeof entry.slot.name);
    return entry;
}

Client_hello_fields read_client_hello(const PacketData& p) {
    const uint8_t* payload = packet_payload(p);
    Client_hello_fields hello;
    hello.game_id = wire_u32(payload + HELLO_OFS_GAME_ID);
    hello.version = wire_u32(payload + HELLO_OFS_VERSION);
    std::memcpy(hello.client_key, payload + HELLO_OFS_KEY, sizeof hello.client_key);
    const std::string_view name = field_text(payload + HELLO_OFS_NAME, HELLO_NAME_FIELD);
    // A name that fills its field without a NUL is shortened to leave room for one, and the cut
    // never keeps half of a double-byte character.
    hello.name.assign(name.substr(0, qv::cp932_cut_length(name, HELLO_NAME_FIELD - 1)));
    // Not shortened like the name: a completely full field stays at full width, and the check
    // compares it as sent.
    hello.password.assign(field_text(payload + HELLO_OFS_PASSWORD, HELLO_PASSWORD_FIELD));
    return hello;
}

// The first failed test decides the verdict, and the registry is searched only once id, version
// and password have passed. An empty server password admits any typed one. The lock ends with the
// call, so acceptance describes that moment only; a caller that holds the recursive lock across
// check and registration keeps it true.
Hello_verdict check_client_hello(const Client_hello_fields& hello, std::string_view server_password,
                                 Player_Manager& registry, uint32_t socket) {
    if (hello.game_id != PROTOCOL_GAME_ID) return Hello_verdict::wrong_game_id;
    if (hello.version != PROTOCOL_VERSION) return Hello_verdict::wrong_version;
    // A server password longer than the hello's field can carry is never given: even a
    // hello whose field is full without a terminator does not match it.
    if (!server_password.empty() && (!hello_password_fits(server_password) || hello.password != server_password))
        return Hello_verdict::wrong_password;
    std::lock_guard<std::recursive_mutex> hold(registry.lock);
    for (const auto& [key, player] : registry.players) {
        if (std::memcmp(player->client_key, hello.client_key, sizeof hello.client_key) == 0) {
            qv::console_printf("same client!!\n");
            return Hello_verdict::same_client;
        }
    }
    // Reached only with a key no registered player has; repeating a hello with the same key
    // already ended as same_client.
    if (registry.find(socket)) {
        qv::console_printf("second hello on a registered connection sock=%x\n", socket);
        return Hello_verdict::already_registered;
    }
    return Hello_verdict::accepted;
}

std::string_view hello_refusal_text(Hello_verdict verdict) {
    switch (verdict) {
    case Hello_verdict::accepted: return {};
    case Hello_verdict::wrong_game_id: return text_of(TEXT_WRONG_GAME_ID);
    case Hello_verdict::wrong_version: return text_of(TEXT_WRONG_VERSION);
    // These three share one text, so the refused client cannot tell from it which test failed.
    case Hello_verdict::wrong_password:
    case Hello_verdict::same_client:
    case Hello_verdict::already_registered: return text_of(TEXT_WRONG_PASSWORD);
    }
    return {};
}
