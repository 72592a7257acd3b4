#pragma once
// Compressed batches: a match frame's messages, in their wire form laid end to end,
// deflated as one zlib stream and cut into fragments of at most COMPRESSED_CHUNK_SIZE
// compressed bytes, each travelling as one PACKET_TYPE_SERVER_COMPRESSED message on
// channel 0. The server makes them (COMPRESSED_PACKET_MAKER); the client collects the
// fragments of its server connection, inflates the batch and puts every message it
// holds on the receive queue of its own channel (COMPRESSED_PACKET_QUEUE).
//
// Fragment payload (length field = chunk bytes + 24):
//   0  u32 fragment index, from 0
//   4  u32 fragment count = compressed size / 1,000 + 1 (a multiple of 1,000 ends
//      with a fragment of 0 chunk bytes)
//   8  u32 chunk bytes in this fragment, 0 .. 1,000
//  12  u32 batch size before compression
//  16  u32 batch size after compression
//  20  the chunk: compressed bytes 1,000 x index onward
#include "net/packet.h"
#include "net/packet_types.h"
#include "net/rate_line.h"
#include "net/receive_queue.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The most bytes of a batch, before and after compression.
constexpr uint32_t COMPRESSED_BATCH_SIZE = 65536;
constexpr uint32_t COMPRESSED_MAX_FRAGMENTS = COMPRESSED_BATCH_SIZE / COMPRESSED_CHUNK_SIZE + 1;  // 66

constexpr size_t COMPRESSED_OFS_INDEX = 0;
constexpr size_t COMPRESSED_OFS_COUNT = 4;
constexpr size_t COMPRESSED_OFS_CHUNK = 8;
constexpr size_t COMPRESSED_OFS_RAW_SIZE = 12;
constexpr size_t COMPRESSED_OFS_PACKED_SIZE = 16;
static_assert(PACKET_HEADER_SIZE + COMPRESSED_FRAGMENT_HEADER + COMPRESSED_CHUNK_SIZE + PACKET_TAIL_SIZE <=
              PACKET_MAX_WIRE, "a whole fragment fits one block");

// The fragment count of a batch of packed_size compressed bytes.
constexpr uint32_t compressed_fragment_count(uint32_t packed_size) { return packed_size / COMPRESSED_CHUNK_SIZE + 1; }

// The receiving side. Used by the network event thread only (the transport's batch
// sink), so it takes no lock; the pushes to the receive queues take theirs.
//
// Each fragment is checked as it arrives and its chunk copied into the reassembly
// buffer at once, so the queue holds no message block between fragments. A fragment
// is refused when it does not come from the server connection, when its length field
// is not its chunk + 24, its chunk is above 1,000, its count is 0 or above 66, its
// index is not the one expected, its sizes differ from the batch's first fragment, a
// size is above 65,536 (or the raw size is 0), the count does not match the compressed
// size, or the chunk is not the share the index gives. A fragment from another
// connection is refused alone; every other refusal drops the batch. Index 0 always
// starts a batch afresh (whatever was collected is dropped). On the last fragment
// the batch is inflated, which must give exactly the raw size, and walked: every
// inner message must have 24 bytes or more left, both magics, a length field of
// 4 .. 1,380 and end within the batch. Only a batch that passes every check is queued, each message in
// a block of its own on its own channel (socket: the server connection); any failure
// drops the whole batch with one line (at most once a second) and resets the
// collection, leaving every receive queue as it was.
class COMPRESSED_PACKET_QUEUE {
public:
    enum class Outcome : uint8_t {
        collected,  // a sound fragment was kept; the batch is not complete yet
        delivered,  // the batch was complete and every message of it is queued
        dropped,    // the fragment, and the batch it belonged to, were refused
    };

    explicit COMPRESSED_PACKET_QUEUE(Receive_queues& queues = receive_queues());
    virtual ~COMPRESSED_PACKET_QUEUE();
    COMPRESSED_PACKET_QUEUE(const COMPRESSED_PACKET_QUEUE&) = delete;
    COMPRESSED_PACKET_QUEUE& operator=(const COMPRESSED_PACKET_QUEUE&) = delete;

    // Fragments are taken only from this connection (0, the default: from none).
    // Changing it drops a batch being collected.
    void set_server_connection(uint32_t conn);
    uint32_t server_connection() const { return server_; }

    // Take one received fragment block (the queue releases it in every case).
    // True when it completed a batch that was delivered.
    bool push(PacketData* fragment) { return take(fragment) == Outcome::delivered; }
    Outcome take(PacketData* fragment);

    // Forget a batch being collected.
    void reset();

    uint32_t fragments_held() const { return held_; }
    uint64_t batches_delivered() const { return delivered_; }
    uint64_t batches_dropped() const { return dropped_; }
    // Why the last batch was dropped (empty before the first drop).
    const std::string& last_drop() const { return last_drop_; }
    // Called (on the taking thread) after each batch is queued, with the channel of its
    // last message: a match frame's number, since a frame's batch ends with its end
    // marker. Set it before fragments are taken.
    void set_on_delivered(std::function<void(uint32_t channel)> hook) { on_delivered_ = std::move(hook); }

private:
    // Count a refused fragment and say why; refuse() also drops the batch collected.
    Outcome refuse(const std::string& why);
    Outcome count_drop(const std::string& why);
    bool reassemble();

    Receive_queues& queues_;
    uint32_t server_ = 0;
    // The batch being collected: the fragments taken so far and the first one's sizes.
    uint32_t held_ = 0;
    uint32_t count_ = 0;
    uint32_t raw_size_ = 0;
    uint32_t packed_size_ = 0;
    uint32_t packed_at_ = 0;
    std::unique_ptr<uint8_t[]> packed_;    // COMPRESSED_BATCH_SIZE bytes
    std::unique_ptr<uint8_t[]> inflated_;  // COMPRESSED_BATCH_SIZE bytes
    std::vector<PacketData*> out_;
    uint64_t delivered_ = 0;
    uint64_t dropped_ = 0;
    std::string last_drop_;
    Rate_limited_line drop_line_;
    std::function<void(uint32_t)> on_delivered_;
};

// The sending side, used by the server's tick only. append() copies a finished
// message into the batch buffer (the caller keeps and releases its block); make()
// deflates the batch at level 1 and cuts it into fragment blocks, which the caller
// sends in index order and then hands back with clear(). The buffers are made once
// and reused every frame; nothing is allocated per frame but the fragment blocks.
class COMPRESSED_PACKET_MAKER {
public:
    COMPRESSED_PACKET_MAKER();
    virtual ~COMPRESSED_PACKET_MAKER();
    COMPRESSED_PACKET_MAKER(const COMPRESSED_PACKET_MAKER&) = delete;
    COMPRESSED_PACKET_MAKER& operator=(const COMPRESSED_PACKET_MAKER&) = delete;

    // Copy the message's wire bytes after those appended so far. False, with a line
    // and nothing appended, when the block does not hold one whole message (wire size
    // 24 .. 1,400 matching its length field) or the batch would pass 65,536 bytes.
    bool append(const PacketData& message);
    // The same for wire bytes held elsewhere.
    bool append_wire(const uint8_t* wire, uint32_t wire_size);

    // Deflate the batch and cut it into fragments (any fragments of an earlier make
    // are released first). False, with a line and no fragments, when the batch is
    // empty, the compression fails or the pool has too few blocks: the frame is not
    // sent rather than sent as a batch no client can inflate.
    bool make();

    const std::vector<PacketData*>& fragments() const { return fragments_; }
    uint32_t batch_size() const { return batch_size_; }
    uint32_t compressed_size() const { return compressed_size_; }
    const uint8_t* batch() const { return batch_.get(); }

    // Release the fragments and empty the batch: ready for the next frame.
    void clear();

private:
    void release_fragments();

    std::vector<PacketData*> fragments_;
    uint32_t batch_size_ = 0;
    uint32_t compressed_size_ = 0;
    std::unique_ptr<uint8_t[]> batch_;       // COMPRESSED_BATCH_SIZE bytes
    std::unique_ptr<uint8_t[]> compressed_;  // the deflate bound of COMPRESSED_BATCH_SIZE
    uint32_t compressed_room_ = 0;
};

// Cut packed_size compressed bytes into fragment blocks (appended to out, the batch's
// raw size written in each). False, with every block taken released and out as it
// was, when the sizes are out of bounds or the pool runs dry. The maker uses it; tests
// use it to send compressed data of a chosen size.
bool compressed_fragments_make(const uint8_t* packed, uint32_t packed_size, uint32_t raw_size,
                               std::vector<PacketData*>& out);

// The process's batch queue, feeding the process's receive queues (the client's
// transport hands it its fragments through its batch sink).
COMPRESSED_PACKET_QUEUE& compressed_packet_queue();
