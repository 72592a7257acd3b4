#pragma once
// The process-wide pool of message blocks (PACKET_POOL_SIZE of them). Every message
// either program builds or receives lives in one of these blocks.
#include "net/mempool.h"
#include "net/packet.h"

mempool<PacketData>& packet_pool();

// A zeroed block from the pool; null when the pool is empty. Builders and the
// receive path take their blocks this way.
inline PacketData* alloc_packet() { return packet_pool().alloc(); }
// Return a block to the pool (null is ignored).
inline void release_packet(PacketData* p) { packet_pool().release(p); }

// A block taken from a queue, released when the handling of it ends.
class Popped {
public:
    explicit Popped(PacketData* p) : p_(p) {}
    ~Popped() { release_packet(p_); }
    Popped(const Popped&) = delete;
    Popped& operator=(const Popped&) = delete;
    const PacketData& operator*() const { return *p_; }

private:
    PacketData* p_;
};
