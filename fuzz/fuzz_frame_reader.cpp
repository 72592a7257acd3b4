// A hostile peer's byte stream through the receive path: the input chooses how the
// stream is cut into reads (including reads that find nothing), the reader cuts it
// into messages, which are queued by channel and drained or cleared as a consumer
// would. Every message taken must be whole and sound, a broken frame must end the
// stream, and every block must be back in the pool at the end.
#include "fuzz/fuzz_common.h"
#include "net/frame_reader.h"
#include "net/packet_pool.h"
#include "net/receive_queue.h"

#include <algorithm>
#include <cstdint>

namespace {

// Input layout: byte 0 = number of cut sizes (mod 16), then the cut sizes, then the
// stream. A cut of 0 is a read that finds nothing yet; others are the most a read gives.
struct Fuzz_stream {
    const uint8_t* cuts;
    size_t cut_count;
    size_t next_cut = 0;
    const uint8_t* bytes;
    size_t size;
    size_t at = 0;

    static qv::Io_result read(void* self, void* buffer, size_t want) {
        auto& s = *static_cast<Fuzz_stream*>(self);
        qv::Io_result r;
        if (s.at == s.size) {
            r.kind = qv::Io_result::closed;
            return r;
        }
        size_t most = SIZE_MAX;
        if (s.cut_count) {
            most = s.cuts[s.next_cut++ % s.cut_count];
            if (most == 0) {
                r.kind = qv::Io_result::would_block;
                return r;
            }
        }
        const size_t n = std::min({want, most, s.size - s.at});
        std::copy_n(s.bytes + s.at, n, static_cast<uint8_t*>(buffer));
        s.at += n;
        r.kind = qv::Io_result::data;
        r.bytes = n;
        return r;
    }
};

bool sound(const PacketData& p) {
    const uint32_t length = packet_length(p);
    return packet_head_magic(p) == PACKET_HEAD_MAGIC && length >= PACKET_MIN_LENGTH &&
           length <= PACKET_MAX_LENGTH && p.wire_size == length + PACKET_HEADER_SIZE &&
           wire_u32(p.wire + p.wire_size - PACKET_TAIL_SIZE) == PACKET_TAIL_MAGIC && p.socket == 7 &&
           p.receive_state == PACKET_RECEIVING_HEADER;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Fuzz_stream s;
    s.cut_count = std::min<size_t>(data[0] % 16, size - 1);
    s.cuts = data + 1;
    s.bytes = data + 1 + s.cut_count;
    s.size = size - 1 - s.cut_count;

    const size_t baseline = packet_pool().used();
    {
        Receive_queues queues;
        queues.accept_window(1, 8);
        PacketData* block = alloc_packet();
        if (!block) __builtin_trap();
        // Every read that finds nothing uses up a cut, every other read a byte or more.
        const size_t most_reads = 2 * (s.size + 1) * (s.cut_count + 1) + 4;
        for (size_t reads = 0; reads < most_reads; ++reads) {
            const Receive_step step = receive_step(*block, 7, Fuzz_stream::read, &s);
            if (step == Receive_step::message) {
                if (!sound(*block)) __builtin_trap();
                const uint32_t channel = packet_channel(*block);
                queues.push(channel, block);
                // The consumer's moves: take one, drop a frame, drop every frame.
                if (channel % 3 == 0) release_packet(queues.pop(channel));
                if (channel % 5 == 1) queues.clear(channel);
                if (channel % 7 == 2) queues.clear_frames();
                block = alloc_packet();
                if (!block) __builtin_trap();
            } else if (receive_step_ends_connection(step)) {
                break;
            }
            if (block->wire_size > PACKET_MAX_WIRE) __builtin_trap();
        }
        release_packet(block);
    }
    if (packet_pool().used() != baseline) __builtin_trap();
    return 0;
}
