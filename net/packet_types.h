#pragma once
// Every message type of the match protocol, the handshake constants and the exact
// length field (payload + 4) a receiver accepts for each type.
//
// The connection events are local: the network event thread puts them on channel 0
// and they never travel. The three frame messages travel only inside a compressed
// batch, on the channel of their frame.
#include <cstddef>
#include <cstdint>

// Hello constants: a hello with another game id or version is refused.
constexpr uint32_t PROTOCOL_GAME_ID = 0x41424142u;  // the bytes "BABA" on the wire
constexpr uint32_t PROTOCOL_VERSION = 20110620u;    // 0x132dd1c

constexpr uint32_t PACKET_TYPE_ERROR = 2;
constexpr uint32_t PACKET_TYPE_CONNECT = 3;
constexpr uint32_t PACKET_TYPE_DISCONNECT = 4;
constexpr uint32_t PACKET_TYPE_PING = 0x10000u;
constexpr uint32_t PACKET_TYPE_PING_REPLY = 0x10001u;
constexpr uint32_t PACKET_TYPE_CLIENT_HELLO = 0xff000001u;
constexpr uint32_t PACKET_TYPE_CLIENT_INPUT = 0xff000002u;
constexpr uint32_t PACKET_TYPE_CLIENT_READY = 0xff000003u;
constexpr uint32_t PACKET_TYPE_CLIENT_DISCONNECT = 0xff000004u;
constexpr uint32_t PACKET_TYPE_CLIENT_SELECT_STATE = 0xff000005u;
constexpr uint32_t PACKET_TYPE_START_TABLE = 0xff000009u;
constexpr uint32_t PACKET_TYPE_PLAYER_LIST = 0xff00000au;
constexpr uint32_t PACKET_TYPE_SERVER_HELLO = 0xff010001u;
constexpr uint32_t PACKET_TYPE_SERVER_JOIN = 0xff010002u;
constexpr uint32_t PACKET_TYPE_SERVER_LEAVE = 0xff010003u;
constexpr uint32_t PACKET_TYPE_SERVER_DISCONNECT = 0xff010004u;
constexpr uint32_t PACKET_TYPE_SERVER_PLAYER_ENTRY = 0xff010005u;
constexpr uint32_t PACKET_TYPE_SERVER_FRAME_END = 0xff010006u;
constexpr uint32_t PACKET_TYPE_SERVER_FRAME_PLAYER = 0xff010007u;
constexpr uint32_t PACKET_TYPE_SERVER_FRAME_STATUS = 0xff010008u;
// One fragment of a compressed batch of frame messages, handed to the batch sink.
constexpr uint32_t PACKET_TYPE_SERVER_COMPRESSED = 0xff010009u;
constexpr uint32_t PACKET_TYPE_STATE_CHANGE = 0xff020001u;
constexpr uint32_t PACKET_TYPE_GAME_RULE = 0xff020002u;
constexpr uint32_t PACKET_TYPE_CHAT_DATA = 0xff020003u;

// The connection events are made by the receiving side's own event thread: a peer that
// sends one over the wire is forging it.
constexpr bool packet_type_is_local(uint32_t type) {
    return type == PACKET_TYPE_CONNECT || type == PACKET_TYPE_DISCONNECT;
}

// Payload of PACKET_TYPE_STATE_CHANGE.
constexpr uint32_t SERVER_STATE_GAME = 1;   // a match starts
constexpr uint32_t SERVER_STATE_LOBBY = 2;  // back to the lobby

// Join kind of PACKET_TYPE_SERVER_HELLO.
constexpr uint32_t JOIN_KIND_MATCH_RUNNING = 1;  // the new player watches the running match
constexpr uint32_t JOIN_KIND_LOBBY = 2;

// A compressed fragment: a 20-byte fragment header and at most this many data bytes.
constexpr uint32_t COMPRESSED_CHUNK_SIZE = 1000;
constexpr uint32_t COMPRESSED_FRAGMENT_HEADER = 20;

// The length fields (payload + 4) a receiver accepts for one type. Every type has
// one exact length except the compressed fragment, whose data share varies.
struct Packet_length_rule {
    uint32_t type;
    uint32_t min_length;
    uint32_t max_length;
};

inline constexpr Packet_length_rule PACKET_LENGTHS[] = {
    {PACKET_TYPE_ERROR, 132, 132},
    {PACKET_TYPE_CONNECT, 4, 4},
    {PACKET_TYPE_DISCONNECT, 4, 4},
    {PACKET_TYPE_PING, 1012, 1012},
    {PACKET_TYPE_PING_REPLY, 1012, 1012},
    {PACKET_TYPE_CLIENT_HELLO, 112, 112},
    {PACKET_TYPE_CLIENT_INPUT, 296, 296},
    {PACKET_TYPE_CLIENT_READY, 4, 4},
    {PACKET_TYPE_CLIENT_DISCONNECT, 4, 4},
    {PACKET_TYPE_CLIENT_SELECT_STATE, 96, 96},
    {PACKET_TYPE_START_TABLE, 1356, 1356},
    {PACKET_TYPE_PLAYER_LIST, 1112, 1112},
    {PACKET_TYPE_SERVER_HELLO, 1120, 1120},
    {PACKET_TYPE_SERVER_JOIN, 96, 96},
    {PACKET_TYPE_SERVER_LEAVE, 8, 8},
    {PACKET_TYPE_SERVER_DISCONNECT, 4, 4},
    {PACKET_TYPE_SERVER_PLAYER_ENTRY, 96, 96},
    {PACKET_TYPE_SERVER_FRAME_END, 4, 4},
    {PACKET_TYPE_SERVER_FRAME_PLAYER, 1084, 1084},
    {PACKET_TYPE_SERVER_FRAME_STATUS, 88, 88},
    {PACKET_TYPE_SERVER_COMPRESSED, COMPRESSED_FRAGMENT_HEADER + 4,
     COMPRESSED_FRAGMENT_HEADER + COMPRESSED_CHUNK_SIZE + 4},
    {PACKET_TYPE_STATE_CHANGE, 8, 8},
    {PACKET_TYPE_GAME_RULE, 652, 652},
    {PACKET_TYPE_CHAT_DATA, 137, 137},
};

// The rule for a type; null for a type the protocol does not have.
constexpr const Packet_length_rule* packet_length_rule(uint32_t type) {
    for (const Packet_length_rule& rule : PACKET_LENGTHS)
        if (rule.type == type) return &rule;
    return nullptr;
}

// True when a length field fits its type. An unknown type never fits.
constexpr bool packet_length_fits(uint32_t type, uint32_t length) {
    const Packet_length_rule* rule = packet_length_rule(type);
    return rule != nullptr && length >= rule->min_length && length <= rule->max_length;
}
