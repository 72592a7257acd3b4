#pragma once
// The match protocol's records and builders: every builder fills a block taken with
// alloc_packet (every wire byte cleared first, so no byte of an earlier message in
// the block travels), and the readers take text fields bounded by their width.
#include "game/records/input_record.h"
#include "game/records/rule_records.h"
#include "net/packet.h"
#include "net/packet_types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class Player_Manager;

// The chat record.
struct _CHATDATA {
    char name[20];      // sender, NUL-terminated
    uint8_t zero;
    uint8_t scope;      // CHAT_SCOPE_*
    char text[111];     // NUL-terminated, at most 110 bytes
};
static_assert(sizeof(_CHATDATA) == 133);
static_assert(offsetof(_CHATDATA, zero) == 20 && offsetof(_CHATDATA, scope) == 21 && offsetof(_CHATDATA, text) == 22);

enum : uint8_t { CHAT_SCOPE_ALL = 0, CHAT_SCOPE_WHISPER = 1, CHAT_SCOPE_TEAM0 = 2, CHAT_SCOPE_TEAM1 = 3 };

// Payload layout of the client hello (108 bytes).
constexpr size_t HELLO_OFS_GAME_ID = 0;
constexpr size_t HELLO_OFS_VERSION = 4;
constexpr size_t HELLO_OFS_KEY = 8;
constexpr size_t HELLO_OFS_NAME = 72;
constexpr size_t HELLO_NAME_FIELD = 17;
constexpr size_t HELLO_OFS_PASSWORD = 89;
constexpr size_t HELLO_PASSWORD_FIELD = 16;
constexpr size_t HELLO_PAYLOAD = 108;
// The longest password a hello carries: the field keeps its terminator.
constexpr size_t HELLO_PASSWORD_MAX = HELLO_PASSWORD_FIELD - 1;

// Payload layout of the server hello and the player list.
constexpr uint32_t LOBBY_MAX_ENTRIES = 12;
constexpr size_t SERVER_HELLO_OFS_ID = 0;
constexpr size_t SERVER_HELLO_OFS_COUNT = 4;
constexpr size_t SERVER_HELLO_OFS_ENTRIES = 8;
constexpr size_t SERVER_HELLO_OFS_JOIN_KIND = 1112;
constexpr size_t PLAYER_LIST_OFS_COUNT = 0;
constexpr size_t PLAYER_LIST_OFS_ENTRIES = 4;

constexpr size_t ERROR_TEXT_FIELD = 128;
constexpr uint32_t PING_FILL_BYTES = 1000;

// The handshake and lobby refusal texts (CP932, no terminator).
inline constexpr uint8_t TEXT_WRONG_GAME_ID[] = {
    0x83, 0x51, 0x81, 0x5b, 0x83, 0x80, 0x82, 0x68, 0x82, 0x63, 0x82, 0xaa, 0x88, 0xd9, 0x82,
    0xc8, 0x82, 0xc1, 0x82, 0xc4, 0x82, 0xa2, 0x82, 0xdc, 0x82, 0xb7, 0x81, 0x42, 0x81, 0x40};
inline constexpr uint8_t TEXT_WRONG_VERSION[] = {
    0x83, 0x54, 0x81, 0x5b, 0x83, 0x6f, 0x82, 0xc6, 0x83, 0x4e, 0x83, 0x89, 0x83, 0x43, 0x83, 0x41, 0x83, 0x93,
    0x83, 0x67, 0x82, 0xcc, 0x83, 0x6f, 0x81, 0x5b, 0x83, 0x57, 0x83, 0x87, 0x83, 0x93, 0x82, 0xaa, 0x0a, 0x88,
    0xea, 0x92, 0x76, 0x82, 0xb5, 0x82, 0xc4, 0x82, 0xa2, 0x82, 0xdc, 0x82, 0xb9, 0x82, 0xf1, 0x81, 0x42};
inline constexpr uint8_t TEXT_WRONG_PASSWORD[] = {0x83, 0x70, 0x83, 0x58, 0x83, 0x8f, 0x81, 0x5b, 0x83, 0x68,
                                                  0x82, 0xaa, 0x88, 0xe1, 0x82, 0xa2, 0x82, 0xdc, 0x82, 0xb7};
inline constexpr uint8_t TEXT_SERVER_FULL[] = {0x83, 0x54, 0x81, 0x5b, 0x83, 0x6f, 0x82, 0xcc, 0x90, 0xda,
                                               0x91, 0xb1, 0x90, 0x6c, 0x90, 0x94, 0x83, 0x49, 0x81, 0x5b,
                                               0x83, 0x6f, 0x81, 0x5b, 0x82, 0xc5, 0x82, 0xb7};
// "同じアドレスからの接続が多すぎます。\nしばらくしてから接続してください。": a newcomer
// refused for what its address holds or has opened lately, while the room may have places.
inline constexpr uint8_t TEXT_ADDRESS_BUSY[] = {
    0x93, 0xaf, 0x82, 0xb6, 0x83, 0x41, 0x83, 0x68, 0x83, 0x8c, 0x83, 0x58, 0x82, 0xa9, 0x82, 0xe7, 0x82, 0xcc, 0x90,
    0xda, 0x91, 0xb1, 0x82, 0xaa, 0x91, 0xbd, 0x82, 0xb7, 0x82, 0xac, 0x82, 0xdc, 0x82, 0xb7, 0x81, 0x42, 0x0a, 0x82,
    0xb5, 0x82, 0xce, 0x82, 0xe7, 0x82, 0xad, 0x82, 0xb5, 0x82, 0xc4, 0x82, 0xa9, 0x82, 0xe7, 0x90, 0xda, 0x91, 0xb1,
    0x82, 0xb5, 0x82, 0xc4, 0x82, 0xad, 0x82, 0xbe, 0x82, 0xb3, 0x82, 0xa2, 0x81, 0x42};
inline constexpr uint8_t TEXT_TOO_MANY_PARTICIPANTS[] = {0x8e, 0x51, 0x90, 0xed, 0x90, 0x94, 0x83, 0x49, 0x81,
                                                         0x5b, 0x83, 0x6f, 0x81, 0x5b, 0x82, 0xc5, 0x82, 0xb7};
inline constexpr uint8_t TEXT_SELECT_DURING_MATCH[] = {'e', 'r', 'r', 'o', 'r'};

template <size_t N>
constexpr std::string_view text_of(const uint8_t (&bytes)[N]) {
    return std::string_view(reinterpret_cast<const char*>(bytes), N);
}

// A text field read up to its first NUL or its width, whichever comes first.
std::string_view field_text(const void* field, size_t width);

// Receivers call this first: true when the message's length field is its type's.
// Otherwise one line names the type and the lengths, the drop is counted, false.
bool packet_length_accept(const PacketData& p);
uint64_t packet_length_drops();

// True for a password a hello can carry whole (at most HELLO_PASSWORD_MAX bytes).
constexpr bool hello_password_fits(std::string_view password) { return password.size() <= HELLO_PASSWORD_MAX; }

// Builders (client).
void make_ping(PacketData& p, uint32_t client_time);
// False, with one line and the block untouched, when the password does not fit.
// A missing name or password gives a zero field; the name is cut to 16 bytes on a
// character boundary.
bool make_client_hello(PacketData& p, const uint8_t (&client_key)[16], std::string_view name,
                       std::string_view password);
void make_select_state(PacketData& p, const _PLAYERSLOT_EX& entry);
void make_client_input(PacketData& p, uint32_t frame, uint32_t slot, const _INPUTDATA_EX& input);
void make_client_ready(PacketData& p);
void make_client_disconnect(PacketData& p, uint32_t socket);
void make_game_rule(PacketData& p, const _GAMERULE& rule);
void make_chat_data(PacketData& p, const _CHATDATA& chat);

// Builders (server).
// The text with its terminator, cut on a character boundary to fit the 128-byte field.
void make_text_message(PacketData& p, std::string_view text);
void make_ping_reply(PacketData& p, uint32_t echoed_time);
// Count and entries from the registry, read under its lock, at most 12 in key order.
void make_hello_reply(PacketData& p, Player_Manager& registry, uint32_t join_kind, uint32_t assigned_id);
void make_player_list(PacketData& p, Player_Manager& registry);
// False when no player is registered under the connection.
bool make_player_joined(PacketData& p, Player_Manager& registry, uint32_t socket);
void make_player_entry(PacketData& p, const _PLAYERSLOT_EX& entry);
void make_start_table(PacketData& p, const _PLAYERTABLE& table);
void make_player_left(PacketData& p, uint32_t player_id);
void make_state_change(PacketData& p, uint32_t server_state);

// Readers. Each expects a message whose length packet_length_accept accepted.
_GAMERULE read_game_rule(const PacketData& p);
// The chat record with both texts terminated inside their fields.
_CHATDATA read_chat_data(const PacketData& p);
std::string read_text_message(const PacketData& p);
// A lobby entry with its name terminated inside its field.
_PLAYERSLOT_EX read_entry(const uint8_t* at);

struct Client_hello_fields {
    uint32_t game_id;
    uint32_t version;
    uint8_t client_key[16];
    std::string name;      // at most 16 bytes
    std::string password;  // at most 16 bytes (more than HELLO_PASSWORD_MAX never matches)
};
Client_hello_fields read_client_hello(const PacketData& p);

// The server's answer to a hello, checked in this order.
enum class Hello_verdict {
    accepted,
    wrong_game_id,
    wrong_version,
    wrong_password,
    same_client,         // the key is held by a connected player
    already_registered,  // a second hello on a connection that already has a player
};
// Checks the hello against the server's password (empty: none asked; longer than
// HELLO_PASSWORD_MAX: no hello gives it) and the registry (under its lock).
Hello_verdict check_client_hello(const Client_hello_fields& hello, std::string_view server_password,
                                 Player_Manager& registry, uint32_t socket);
// The refusal text sent for a verdict; empty for accepted.
std::string_view hello_refusal_text(Hello_verdict verdict);
