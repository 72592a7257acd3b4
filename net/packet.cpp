/*
 * Writes the frame around a payload inside a block and owns the pool that blocks come from.
 */
#include "net/packet.h"

#include "net/packet_pool.h"

bool packet_frame(PacketData& p, uint32_t type, uint32_t channel, uint32_t payload_bytes) {
    // Tested before any write. The largest payload, 1,376, puts the tail at 1,396 and fills the
    // 1,400 bytes exactly.
    if (payload_bytes > PACKET_MAX_PAYLOAD) return false;
    const uint32_t length = payload_bytes + PACKET_TAIL_SIZE;
    put_wire_u32(p.wire + PACKET_OFS_HEAD, PACKET_HEAD_MAGIC);
    put_wire_u32(p.wire + PACKET_OFS_RESERVED, 0);
    put_wire_u32(p.wire + PACKET_OFS_TYPE, type);
    put_wire_u32(p.wire + PACKET_OFS_CHANNEL, channel);
    put_wire_u32(p.wire + PACKET_OFS_LENGTH, length);
    put_wire_u32(p.wire + PACKET_HEADER_SIZE + payload_bytes, PACKET_TAIL_MAGIC);
    p.wire_size = length + PACKET_HEADER_SIZE;
    return true;
}

mempool<PacketData>& packet_pool() {
    static mempool<PacketData> pool(PACKET_POOL_SIZE);
    return pool;
}
