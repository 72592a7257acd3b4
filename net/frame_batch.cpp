/*
 * Turns one match frame into batch messages, the optional status first, then the players, then an
 * empty end marker, giving up at the first failure.
 */
#include "net/frame_batch.h"

#include "net/packet_types.h"

#include <cstring>

namespace {

// A stack block is enough, since append copies the wire bytes; with size 0 the record is not read
// and may be null.
bool append_record(COMPRESSED_PACKET_MAKER& maker, uint32_t type, uint32_t frame, const void* record, uint32_t size) {
    PacketData p{};
    if (size) std::memcpy(packet_payload(p), record, size);
    return packet_frame(p, type, frame, size) && maker.append(p);
}

} // namespace

bool batch_append_frame(COMPRESSED_PACKET_MAKER& maker, uint32_t frame, const _MATCHSTATUS* status,
                        const _PLAYERSNAPSHOT* snapshots, int32_t count) {
    if (status && !append_record(maker, PACKET_TYPE_SERVER_FRAME_STATUS, frame, status, sizeof *status)) return false;
    for (int32_t i = 0; i < count; ++i)
        if (!append_record(maker, PACKET_TYPE_SERVER_FRAME_PLAYER, frame, &snapshots[i], sizeof snapshots[i]))
            return false;
    return append_record(maker, PACKET_TYPE_SERVER_FRAME_END, frame, nullptr, 0);
}
