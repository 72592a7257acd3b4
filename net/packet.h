#pragma once
// One message block and the frame every message carries on the TCP stream.
//
// Wire frame (every integer little-endian):
//   0  u32 head magic PACKET_HEAD_MAGIC
//   4  u32 reserved (written 0, never read)
//   8  u32 message type
//  12  u32 channel (0 for lobby and system traffic, else a match frame number)
//  16  u32 length L = payload bytes + 4
//  20  payload (L - 4 bytes)
//  16+L u32 tail magic PACKET_TAIL_MAGIC (counted in L)
// A message's wire size is L + 20; one without payload is 24 bytes.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "wire integers are read as little-endian memory");

constexpr uint32_t PACKET_HEAD_MAGIC = 0xaaaaaaaau;
constexpr uint32_t PACKET_TAIL_MAGIC = 0x55555555u;
constexpr uint32_t PACKET_HEADER_SIZE = 20;
constexpr uint32_t PACKET_TAIL_SIZE = 4;
// Room for wire bytes in one block, and the length fields a receiver accepts.
constexpr uint32_t PACKET_MAX_WIRE = 1400;
constexpr uint32_t PACKET_MIN_LENGTH = PACKET_TAIL_SIZE;
constexpr uint32_t PACKET_MAX_LENGTH = PACKET_MAX_WIRE - PACKET_HEADER_SIZE;  // 1,380
constexpr uint32_t PACKET_MAX_PAYLOAD = PACKET_MAX_LENGTH - PACKET_TAIL_SIZE;
constexpr size_t PACKET_POOL_SIZE = 1000;

// Header field offsets inside the wire bytes.
constexpr size_t PACKET_OFS_HEAD = 0;
constexpr size_t PACKET_OFS_RESERVED = 4;
constexpr size_t PACKET_OFS_TYPE = 8;
constexpr size_t PACKET_OFS_CHANNEL = 12;
constexpr size_t PACKET_OFS_LENGTH = 16;

// Receive states of a block.
constexpr uint32_t PACKET_RECEIVING_HEADER = 0;
constexpr uint32_t PACKET_RECEIVING_BODY = 1;

// One message: a 16-byte prefix and the wire bytes.
struct PacketData {
    // L + 20 of the message held; while receiving, the wire bytes received so far.
    uint32_t wire_size;
    // PACKET_RECEIVING_HEADER or PACKET_RECEIVING_BODY; 0 in every block not being received into.
    uint32_t receive_state;
    // The connection a received message arrived on (its id, never a descriptor number);
    // 0 in a block built for sending.
    uint32_t socket;
    uint32_t reserved;
    uint8_t wire[PACKET_MAX_WIRE];
};
static_assert(sizeof(PacketData) == 1416);
static_assert(offsetof(PacketData, wire_size) == 0);
static_assert(offsetof(PacketData, receive_state) == 4);
static_assert(offsetof(PacketData, socket) == 8);
static_assert(offsetof(PacketData, wire) == 16);

inline uint32_t wire_u32(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
inline void put_wire_u32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, sizeof v); }

inline uint32_t packet_head_magic(const PacketData& p) { return wire_u32(p.wire + PACKET_OFS_HEAD); }
inline uint32_t packet_type(const PacketData& p) { return wire_u32(p.wire + PACKET_OFS_TYPE); }
inline uint32_t packet_channel(const PacketData& p) { return wire_u32(p.wire + PACKET_OFS_CHANNEL); }
inline uint32_t packet_length(const PacketData& p) { return wire_u32(p.wire + PACKET_OFS_LENGTH); }
inline uint8_t* packet_payload(PacketData& p) { return p.wire + PACKET_HEADER_SIZE; }
inline const uint8_t* packet_payload(const PacketData& p) { return p.wire + PACKET_HEADER_SIZE; }

// Frame a message in a block: header (reserved 0), tail magic after payload_bytes of
// payload, wire size. The payload bytes are left as they are (a fresh block is all
// zero). False, with the block unchanged, when the payload does not fit a block.
bool packet_frame(PacketData& p, uint32_t type, uint32_t channel, uint32_t payload_bytes);
