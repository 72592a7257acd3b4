#include "net/frame_reader.h"

#include "net/rate_line.h"
#include "platform/os/clock.h"
#include "platform/os/console.h"

#include <mutex>

namespace {

// The lines of broken connections, one per connection: a peer that opens and breaks
// connections over and over would repeat them at line rate. Shared by every transport
// of the process (a leaf lock; nothing is taken while it is held).
std::mutex g_broken_lock;
Line_budget g_broken_lines(24, 1);

// True when the line of one more broken connection is printed.
bool say_broken() {
    std::lock_guard<std::mutex> hold(g_broken_lock);
    return g_broken_lines.allow(qv::monotonic_ms());
}

enum class Read_part : uint8_t { got, nothing_yet, over };

// One read of at most want bytes into the block, after the bytes it holds. An end of
// stream or a read error is over, with the line that names the part being read; the
// peer's orderly close between two messages is no error and says nothing.
Read_part read_part(PacketData& block, uint32_t conn, size_t want, Byte_source read, void* context,
                    const char* part) {
    const qv::Io_result r = read(context, block.wire + block.wire_size, want);
    if (r.kind == qv::Io_result::would_block) return Read_part::nothing_yet;
    if (r.kind != qv::Io_result::data) {
        const bool orderly = r.kind == qv::Io_result::closed && block.wire_size == 0;
        if (!orderly && say_broken()) qv::console_printf("recv error %s part  sock=%x   err=%d\n", part, conn, r.err);
        return Read_part::over;
    }
    block.wire_size += static_cast<uint32_t>(r.bytes);
    return Read_part::got;
}

Receive_step after_read(Read_part r) {
    return r == Read_part::over ? Receive_step::closed : Receive_step::partial;
}

} // namespace

Receive_step receive_step(PacketData& block, uint32_t conn, Byte_source read, void* context) {
    if (block.receive_state == PACKET_RECEIVING_HEADER) {
        const Read_part r = read_part(block, conn, PACKET_HEADER_SIZE - block.wire_size, read, context, "header");
        if (r != Read_part::got || block.wire_size < PACKET_HEADER_SIZE) return after_read(r);
        const uint32_t head = packet_head_magic(block);
        if (head != PACKET_HEAD_MAGIC) {
            if (say_broken()) qv::console_printf("illigal header=%x\n", head);
            return Receive_step::bad_head;
        }
        const uint32_t length = packet_length(block);
        if (length < PACKET_MIN_LENGTH || length > PACKET_MAX_LENGTH) {
            if (say_broken()) qv::console_printf("ill length sock=%x len=%x\n", conn, length);
            return Receive_step::bad_length;
        }
        // The body is read on the next call, never in the one that completed the header.
        block.receive_state = PACKET_RECEIVING_BODY;
        return Receive_step::partial;
    }

    // The length was checked when the header came in, so the whole message fits the block.
    const uint32_t total = packet_length(block) + PACKET_HEADER_SIZE;
    const Read_part r = read_part(block, conn, total - block.wire_size, read, context, "data");
    if (r != Read_part::got || block.wire_size < total) return after_read(r);
    if (wire_u32(block.wire + total - PACKET_TAIL_SIZE) != PACKET_TAIL_MAGIC) {
        if (say_broken()) qv::console_printf("ill tail sock=%x type=%x\n", conn, packet_type(block));
        return Receive_step::bad_tail;
    }
    block.socket = conn;
    block.receive_state = PACKET_RECEIVING_HEADER;
    return Receive_step::message;
}

void report_broken_lines(uint64_t now_ms) {
    uint64_t unsaid;
    {
        std::lock_guard<std::mutex> hold(g_broken_lock);
        unsaid = g_broken_lines.take_unsaid(now_ms);
    }
    if (unsaid) qv::console_printf("%llu broken connections not shown\n", static_cast<unsigned long long>(unsaid));
}
