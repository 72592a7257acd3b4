#pragma once
// The messages of one match frame as the server puts them in its compressed batch, all
// on the frame's channel: PACKET_TYPE_SERVER_FRAME_STATUS (only when the step reported
// a status change), one PACKET_TYPE_SERVER_FRAME_PLAYER per player, then
// PACKET_TYPE_SERVER_FRAME_END.
#include "game/records/snapshot_records.h"
#include "net/compressed_batch.h"

#include <cstdint>

constexpr uint32_t FRAME_STATUS_WIRE = PACKET_HEADER_SIZE + sizeof(_MATCHSTATUS) + PACKET_TAIL_SIZE;     // 108
constexpr uint32_t FRAME_PLAYER_WIRE = PACKET_HEADER_SIZE + sizeof(_PLAYERSNAPSHOT) + PACKET_TAIL_SIZE;  // 1,104
constexpr uint32_t FRAME_END_WIRE = PACKET_HEADER_SIZE + PACKET_TAIL_SIZE;                              // 24
static_assert(FRAME_STATUS_WIRE == 108 && FRAME_PLAYER_WIRE == 1104 && FRAME_END_WIRE == 24);

// Append the frame's messages to the maker's batch: the status when status is not
// null, snapshots[0 .. count - 1], the end. False (the batch may then hold part of
// the frame: the caller clears it) when a message does not fit.
bool batch_append_frame(COMPRESSED_PACKET_MAKER& maker, uint32_t frame, const _MATCHSTATUS* status,
                        const _PLAYERSNAPSHOT* snapshots, int32_t count);
