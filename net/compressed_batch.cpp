/*
 * Packs whole messages into one zlib batch cut into fragments, and turns such fragments back into
 * messages. The sender appends messages, then make compresses them and fills packet blocks that
 * the maker owns until they are released. The receiver gathers the fragments of one connection
 * strictly in index order; the last one triggers inflating, a check of the whole batch, and a push
 * of each message to the queue of its channel. A batch is delivered whole or not at all, and a
 * refused fragment from that connection discards what was gathered so far.
 */
#include "net/compressed_batch.h"

#include "data/zlib_buffer.h"
#include "net/packet_pool.h"
#include "net/packet_types.h"
#include "platform/os/clock.h"
#include "platform/os/console.h"

#include <algorithm>
#include <cstring>

namespace {

// The chunk fragment index carries of a batch of packed_size compressed bytes.
uint32_t chunk_of(uint32_t index, uint32_t packed_size) {
    // The product is taken in 64 bits so that no index can wrap it. For a packed size of two full
    // chunks plus 10 bytes, indices 0 and 1 give a full chunk, index 2 gives 10 and index 3 gives
    // 0.
    const uint64_t start = uint64_t{index} * COMPRESSED_CHUNK_SIZE;
    if (start >= packed_size) return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(COMPRESSED_CHUNK_SIZE, packed_size - start));
}

} // namespace

// ---- receiving ----------------------------------------------------------------------------

COMPRESSED_PACKET_QUEUE::COMPRESSED_PACKET_QUEUE(Receive_queues& queues)
    : queues_(queues),
      packed_(new uint8_t[COMPRESSED_BATCH_SIZE]),
      inflated_(new uint8_t[COMPRESSED_BATCH_SIZE]) {}

COMPRESSED_PACKET_QUEUE::~COMPRESSED_PACKET_QUEUE() = default;

void COMPRESSED_PACKET_QUEUE::set_server_connection(uint32_t conn) {
    // A half-gathered batch belongs to the old connection and is abandoned when it changes;
    // setting the same connection again keeps it. With 0 set, take refuses every fragment.
    if (conn != server_) reset();
    server_ = conn;
}

// Only the counters are cleared. The buffers keep their old bytes, which is harmless because
// packed_at_ and the sizes alone decide what is read from them.
void COMPRESSED_PACKET_QUEUE::reset() {
    held_ = 0;
    count_ = 0;
    raw_size_ = 0;
    packed_size_ = 0;
    packed_at_ = 0;
}

// For failures that spoil the current batch: it is forgotten, and gathering resumes only with a
// fragment of index 0.
COMPRESSED_PACKET_QUEUE::Outcome COMPRESSED_PACKET_QUEUE::refuse(const std::string& why) {
    reset();
    return count_drop(why);
}

// Counts and records a drop but leaves the gathered batch alone. The limiter holds back only the
// console line, so dropped_ and last_drop_ stay exact.
COMPRESSED_PACKET_QUEUE::Outcome COMPRESSED_PACKET_QUEUE::count_drop(const std::string& why) {
    ++dropped_;
    last_drop_ = why;
    if (drop_line_.allow(qv::monotonic_ms())) qv::console_printf("batch dropped: %s\n", why.c_str());
    return Outcome::dropped;
}

// Takes over the fragment: its block is released on success and on refusal alike, so the caller
// must not use it afterwards. Null is reported as dropped without being counted.
COMPRESSED_PACKET_QUEUE::Outcome COMPRESSED_PACKET_QUEUE::take(PacketData* fragment) {
    if (!fragment) return Outcome::dropped;
    // Everything needed is read or copied out of the block first, so it is released
    // on every path from here.
    const uint32_t conn = fragment->socket;
    const uint32_t type = packet_type(*fragment);
    const uint32_t length = packet_length(*fragment);
    const uint32_t wire_size = fragment->wire_size;
    const uint8_t* head = packet_payload(*fragment);
    uint32_t index = 0, count = 0, chunk = 0, raw = 0, packed = 0;
    // The header fields are read only when the length covers them and matches the bytes received;
    // otherwise they stay 0 and the fragment is refused further down.
    const bool has_head = length >= COMPRESSED_FRAGMENT_HEADER + PACKET_TAIL_SIZE && length <= PACKET_MAX_LENGTH &&
                          wire_size == length + PACKET_HEADER_SIZE;
    if (has_head) {
        index = wire_u32(head + COMPRESSED_OFS_INDEX);
        count = wire_u32(head + COMPRESSED_OFS_COUNT);
        chunk = wire_u32(head + COMPRESSED_OFS_CHUNK);
        raw = wire_u32(head + COMPRESSED_OFS_RAW_SIZE);
        packed = wire_u32(head + COMPRESSED_OFS_PACKED_SIZE);
    }
    auto refuse_released = [&](const std::string& why) {
        release_packet(fragment);
        return refuse(why + " sock=" + std::to_string(conn));
    };

    // A fragment from elsewhere is refused without touching the server's batch.
    if (server_ == 0 || conn != server_) {
        release_packet(fragment);
        return count_drop("fragment not from the server connection sock=" + std::to_string(conn));
    }
    if (type != PACKET_TYPE_SERVER_COMPRESSED) return refuse_released("not a fragment");
    if (!has_head) return refuse_released("fragment length " + std::to_string(length));
    // The upper limit is tested first, so the sum after it cannot wrap.
    if (chunk > COMPRESSED_CHUNK_SIZE || length != chunk + COMPRESSED_FRAGMENT_HEADER + PACKET_TAIL_SIZE)
        return refuse_released("chunk " + std::to_string(chunk) + " in length " + std::to_string(length));
    if (count == 0 || count > COMPRESSED_MAX_FRAGMENTS) return refuse_released("count " + std::to_string(count));
    if (index >= count)
        return refuse_released("index " + std::to_string(index) + " of " + std::to_string(count));
    // Index 0 starts a batch afresh: the rest of an earlier one can never be glued to it.
    if (index == 0) reset();
    // held_ is both the number of fragments gathered and the next index due. After 0 and 1 it is
    // 2, so a repeated 1 or an early 3 ends the batch.
    if (index != held_)
        return refuse_released("index " + std::to_string(index) + " where " + std::to_string(held_) + " was due");
    // Index 0 has nothing to be compared with, since the reset above cleared the recorded sizes;
    // its own values are recorded once it passes.
    if (index > 0 && (count != count_ || raw != raw_size_ || packed != packed_size_))
        return refuse_released("sizes differ from the batch's first fragment");
    if (raw == 0 || raw > COMPRESSED_BATCH_SIZE || packed > COMPRESSED_BATCH_SIZE)
        return refuse_released("sizes " + std::to_string(raw) + "/" + std::to_string(packed));
    // The count must follow from the packed size. Together with the exact chunk size demanded
    // next, this makes the chunks add up to packed when the last index arrives.
    if (count != compressed_fragment_count(packed))
        return refuse_released("count " + std::to_string(count) + " for " + std::to_string(packed) + " bytes");
    if (chunk != chunk_of(index, packed))
        return refuse_released("chunk " + std::to_string(chunk) + " at index " + std::to_string(index));

    // The checks above keep packed_at_ + chunk within packed <= the buffer.
    std::memcpy(packed_.get() + packed_at_, head + COMPRESSED_FRAGMENT_HEADER, chunk);
    // Released only after the copy, because head points into this block.
    release_packet(fragment);
    packed_at_ += chunk;
    count_ = count;
    raw_size_ = raw;
    packed_size_ = packed;
    ++held_;
    if (held_ < count_) return Outcome::collected;
    return reassemble() ? Outcome::delivered : Outcome::dropped;
}

// Runs once all fragments are held. Each failure goes through refuse, which resets the batch, so
// the next index 0 starts cleanly.
bool COMPRESSED_PACKET_QUEUE::reassemble() {
    const uint32_t raw = raw_size_;
    if (!qv::zlib_uncompress_into(packed_.get(), packed_size_, inflated_.get(), raw)) {
        refuse("inflate failed (" + std::to_string(packed_size_) + " bytes to " + std::to_string(raw) + ")");
        return false;
    }
    // Walk the messages once to check them all before anything is queued. Every step
    // advances by at least 24 bytes, so the walk ends.
    auto fail = [this](const std::string& why) {
        refuse(why);
        return false;
    };
    const uint8_t* bytes = inflated_.get();
    uint32_t at = 0, messages = 0;
    while (at < raw) {
        const uint32_t left = raw - at;
        const std::string where = " at " + std::to_string(at);
        // Guarantees that the head and length fields can be read from the bytes left.
        if (left < PACKET_HEADER_SIZE + PACKET_TAIL_SIZE) return fail("message cut short" + where);
        if (wire_u32(bytes + at + PACKET_OFS_HEAD) != PACKET_HEAD_MAGIC) return fail("head magic" + where);
        const uint32_t length = wire_u32(bytes + at + PACKET_OFS_LENGTH);
        if (length < PACKET_MIN_LENGTH || length > PACKET_MAX_LENGTH)
            return fail("length " + std::to_string(length) + where);
        // The length is already bounded, so this sum cannot wrap, and it is compared with the
        // bytes left before the tail is read at its end.
        const uint32_t wire = length + PACKET_HEADER_SIZE;
        if (wire > left) return fail("message past the batch" + where);
        if (wire_u32(bytes + at + wire - PACKET_TAIL_SIZE) != PACKET_TAIL_MAGIC) return fail("tail magic" + where);
        at += wire;
        ++messages;
    }
    // Every block first, so a pool that runs dry queues nothing of the batch.
    out_.clear();
    for (uint32_t i = 0; i < messages; ++i) {
        PacketData* p = alloc_packet();
        if (!p) {
            for (PacketData* q : out_) release_packet(q);
            out_.clear();
            refuse("no block for message " + std::to_string(i) + " of " + std::to_string(messages));
            return false;
        }
        out_.push_back(p);
    }
    at = 0;
    uint32_t last_channel = 0;
    // Nothing in this loop can refuse a message: the lengths were checked in the walk above, so
    // the same steps land on the same boundaries.
    for (PacketData* p : out_) {
        const uint32_t wire = wire_u32(bytes + at + PACKET_OFS_LENGTH) + PACKET_HEADER_SIZE;
        std::memcpy(p->wire, bytes + at, wire);
        p->wire_size = wire;
        p->socket = server_;
        // Read before the push, which hands the block over to the queue.
        last_channel = packet_channel(*p);
        queues_.push(last_channel, p);
        at += wire;
    }
    // The blocks now belong to the queues, so the pointers are dropped without releasing them.
    out_.clear();
    reset();
    ++delivered_;
    // Called once per batch, after every message is queued and the state is reset, with the
    // channel of the last message only.
    if (on_delivered_) on_delivered_(last_channel);
    return true;
}

// ---- making -------------------------------------------------------------------------------

bool compressed_fragments_make(const uint8_t* packed, uint32_t packed_size, uint32_t raw_size,
                               std::vector<PacketData*>& out) {
    if (packed_size > COMPRESSED_BATCH_SIZE || raw_size > COMPRESSED_BATCH_SIZE) {
        qv::console_printf("batch too large: %u/%u\n", raw_size, packed_size);
        return false;
    }
    const uint32_t count = compressed_fragment_count(packed_size);
    // Blocks are appended behind whatever out already holds. On failure only those added from here
    // on are released, and out returns to its former length.
    const size_t first = out.size();
    for (uint32_t i = 0; i < count; ++i) {
        PacketData* p = alloc_packet();
        if (!p) {
            for (size_t k = first; k < out.size(); ++k) release_packet(out[k]);
            out.resize(first);
            qv::console_printf("no block for fragment %u of %u\n", i, count);
            return false;
        }
        const uint32_t chunk = chunk_of(i, packed_size);
        uint8_t* payload = packet_payload(*p);
        put_wire_u32(payload + COMPRESSED_OFS_INDEX, i);
        put_wire_u32(payload + COMPRESSED_OFS_COUNT, count);
        put_wire_u32(payload + COMPRESSED_OFS_CHUNK, chunk);
        put_wire_u32(payload + COMPRESSED_OFS_RAW_SIZE, raw_size);
        put_wire_u32(payload + COMPRESSED_OFS_PACKED_SIZE, packed_size);
        // Each fragment but the last carries a full chunk, so fragment i starts at i full chunks
        // into the packed data.
        if (chunk) std::memcpy(payload + COMPRESSED_FRAGMENT_HEADER, packed + size_t{i} * COMPRESSED_CHUNK_SIZE, chunk);
        packet_frame(*p, PACKET_TYPE_SERVER_COMPRESSED, 0, COMPRESSED_FRAGMENT_HEADER + chunk);
        out.push_back(p);
    }
    return true;
}

COMPRESSED_PACKET_MAKER::COMPRESSED_PACKET_MAKER()
    : batch_(new uint8_t[COMPRESSED_BATCH_SIZE]),
      compressed_room_(qv::zlib_compress_bound(COMPRESSED_BATCH_SIZE)) {
    // Sized by zlib's worst-case bound for a full batch, so even data that does not shrink has
    // room; make judges the result afterwards.
    compressed_.reset(new uint8_t[compressed_room_]);
}

COMPRESSED_PACKET_MAKER::~COMPRESSED_PACKET_MAKER() { release_fragments(); }

bool COMPRESSED_PACKET_MAKER::append(const PacketData& message) {
    if (message.wire_size > PACKET_MAX_WIRE) {
        qv::console_printf("batch append: wire size %u\n", message.wire_size);
        return false;
    }
    return append_wire(message.wire, message.wire_size);
}

bool COMPRESSED_PACKET_MAKER::append_wire(const uint8_t* wire, uint32_t wire_size) {
    // The size is tested before the length field is read, so a short buffer is never read past its
    // end. The field must then account for exactly the bytes given.
    if (wire_size < PACKET_HEADER_SIZE + PACKET_TAIL_SIZE || wire_size > PACKET_MAX_WIRE ||
        wire_u32(wire + PACKET_OFS_LENGTH) + PACKET_HEADER_SIZE != wire_size) {
        qv::console_printf("batch append: not one whole message (%u bytes)\n", wire_size);
        return false;
    }
    // Written as a subtraction because batch_size_ never exceeds the limit, so it cannot wrap.
    // With 100 bytes left, a message of 100 fits and one of 101 is refused, leaving the batch as
    // it was.
    if (wire_size > COMPRESSED_BATCH_SIZE - batch_size_) {
        qv::console_printf("batch append: batch full (%u + %u bytes)\n", batch_size_, wire_size);
        return false;
    }
    std::memcpy(batch_.get() + batch_size_, wire, wire_size);
    batch_size_ += wire_size;
    return true;
}

// Replaces the fragments of an earlier call but keeps the appended messages, so a second call
// packs the same batch again; clear must be called before starting a new one. compressed_size_ is
// nonzero only after success.
bool COMPRESSED_PACKET_MAKER::make() {
    release_fragments();
    compressed_size_ = 0;
    if (batch_size_ == 0) {
        qv::console_write("batch make: empty batch\n");
        return false;
    }
    const uint32_t packed = qv::zlib_compress_into(batch_.get(), batch_size_, compressed_.get(), compressed_room_);
    // The deflate bound of the largest batch is above 65,536: a batch that does not
    // shrink enough to fit a receiver's buffer is not sent.
    if (packed == 0 || packed > COMPRESSED_BATCH_SIZE) {
        qv::console_printf("batch make: compression failed (%u bytes)\n", batch_size_);
        return false;
    }
    if (!compressed_fragments_make(compressed_.get(), packed, batch_size_, fragments_)) return false;
    compressed_size_ = packed;
    return true;
}

// Returns the blocks to the pool and forgets them, so calling it again does nothing; a pointer
// taken from fragments_ is invalid from here on.
void COMPRESSED_PACKET_MAKER::release_fragments() {
    for (PacketData* p : fragments_) release_packet(p);
    fragments_.clear();
}

void COMPRESSED_PACKET_MAKER::clear() {
    release_fragments();
    batch_size_ = 0;
}

// Built on the first call and shared by all callers, so they all work on the same half-gathered
// batch and the same server connection.
COMPRESSED_PACKET_QUEUE& compressed_packet_queue() {
    static COMPRESSED_PACKET_QUEUE queue(receive_queues());
    return queue;
}
