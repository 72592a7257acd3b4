// Hostile fragments through the client's batch reassembly. The input is a list of
// fragments, each a 2-byte size and that many bytes. The first byte chooses how they
// are used: odd, each is the payload of one fragment as it stands (every head field
// hostile); even, the fragments' bytes are joined into a batch's content, which is
// deflated and cut as a server would, and each following byte pair then changes one
// byte of one fragment (so the inflate and the walk over inner messages are reached).
// Every message queued must be whole and sound, and every block must be back in the
// pool at the end.
#include "fuzz/fuzz_common.h"
#include "data/zlib_buffer.h"
#include "net/compressed_batch.h"
#include "net/packet_pool.h"
#include "net/packet_types.h"
#include "net/receive_queue.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t SERVER = 9;

PacketData* fragment_of(const uint8_t* payload, uint32_t payload_size, uint32_t socket) {
    PacketData* p = alloc_packet();
    if (!p) __builtin_trap();
    payload_size = std::min(payload_size, PACKET_MAX_PAYLOAD);
    std::memcpy(packet_payload(*p), payload, payload_size);
    packet_frame(*p, PACKET_TYPE_SERVER_COMPRESSED, 0, payload_size);
    p->socket = socket;
    return p;
}

bool sound(const PacketData& p) {
    const uint32_t length = packet_length(p);
    return packet_head_magic(p) == PACKET_HEAD_MAGIC && length >= PACKET_MIN_LENGTH &&
           length <= PACKET_MAX_LENGTH && p.wire_size == length + PACKET_HEADER_SIZE &&
           wire_u32(p.wire + p.wire_size - PACKET_TAIL_SIZE) == PACKET_TAIL_MAGIC && p.socket == SERVER;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool raw_fragments = data[0] & 1;
    std::vector<std::vector<uint8_t>> parts;
    size_t at = 1;
    while (at + 2 <= size) {
        const size_t n = std::min<size_t>(data[at] | data[at + 1] << 8, size - at - 2);
        parts.emplace_back(data + at + 2, data + at + 2 + n);
        at += 2 + n;
        if (n == 0 && !raw_fragments) break;  // the rest are changes
    }

    const size_t baseline = packet_pool().used();
    {
        Receive_queues queues;
        queues.accept_window(1, 63);
        COMPRESSED_PACKET_QUEUE batches(queues);
        batches.set_server_connection(SERVER);
        std::vector<PacketData*> fragments;
        if (raw_fragments) {
            for (const auto& part : parts)
                fragments.push_back(fragment_of(part.data(), static_cast<uint32_t>(part.size()),
                                                part.size() % 7 == 3 ? SERVER + 1 : SERVER));
        } else {
            std::vector<uint8_t> content;
            for (const auto& part : parts) content.insert(content.end(), part.begin(), part.end());
            content.resize(std::min<size_t>(content.size(), COMPRESSED_BATCH_SIZE));
            std::vector<uint8_t> packed(qv::zlib_compress_bound(static_cast<uint32_t>(content.size())));
            const uint32_t n = content.empty() ? 0
                                               : qv::zlib_compress_into(content.data(),
                                                                        static_cast<uint32_t>(content.size()),
                                                                        packed.data(), static_cast<uint32_t>(packed.size()));
            if (n > 0 && n <= COMPRESSED_BATCH_SIZE &&
                !compressed_fragments_make(packed.data(), n, static_cast<uint32_t>(content.size()), fragments))
                __builtin_trap();
            for (PacketData* f : fragments) f->socket = SERVER;
            // The changes: which fragment, which byte of its payload, the new value.
            for (size_t c = at; c + 3 <= size && !fragments.empty(); c += 3) {
                PacketData& f = *fragments[data[c] % fragments.size()];
                const uint32_t payload = packet_length(f) - PACKET_TAIL_SIZE;
                if (payload) packet_payload(f)[data[c + 1] % payload] = data[c + 2];
            }
        }
        for (PacketData* f : fragments) {
            batches.push(f);
            if (batches.fragments_held() > COMPRESSED_MAX_FRAGMENTS) __builtin_trap();
        }
        // Every queued message is whole; the consumer takes them all (the queues keep
        // channel 0 and a window of frames, as a client's do).
        for (uint32_t channel = 0; channel < 64; ++channel) {
            while (PacketData* p = queues.pop(channel)) {
                if (!sound(*p)) __builtin_trap();
                release_packet(p);
            }
        }
        if (queues.channel_count() != 0) __builtin_trap();
    }
    if (packet_pool().used() != baseline) __builtin_trap();
    return 0;
}
