#pragma once
// Cutting one connection's byte stream into messages, one read per call: the header
// (20 bytes) and the body are read by separate calls, and a message is checked as
// soon as its part is in. A head magic that is wrong, a length field outside
// 4 .. 1,380 (the message would not fit a block, or would have no tail) or a wrong
// tail magic ends the connection; so does an end of stream or a read error in
// either part. Nothing here allocates: the bytes go straight into the block.
#include "net/packet.h"
#include "platform/os/socket.h"

#include <cstddef>
#include <cstdint>

enum class Receive_step : uint8_t {
    partial,     // more bytes are needed (nothing was there, or the part is not complete)
    message,     // the block holds one whole, sound message (socket set, state 0)
    closed,      // end of stream or a read error: the connection is over
    bad_head,    // wrong head magic
    bad_length,  // length field below 4 or above 1,380
    bad_tail,    // wrong tail magic
};

// Where the bytes come from: one call reads at most size bytes into buffer.
using Byte_source = qv::Io_result (*)(void* context, void* buffer, size_t size);

// One read into the block being received for connection conn, and what it gave.
// The console lines of a failure name the connection.
Receive_step receive_step(PacketData& block, uint32_t conn, Byte_source read, void* context);

// A broken connection's line is printed for a burst of them and then a few a second
// (process-wide); this prints the count of those left out, once a second at most.
void report_broken_lines(uint64_t now_ms);

// True for the steps after which the connection is closed.
inline bool receive_step_ends_connection(Receive_step s) {
    return s != Receive_step::partial && s != Receive_step::message;
}
