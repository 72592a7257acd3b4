#include "net/frame_reader.h"

#include "platform/os/console.h"

Receive_step receive_step(PacketData& block, uint32_t conn, Byte_source read, void* context) {
    if (block.receive_state == PACKET_RECEIVING_HEADER) {
        const size_t want = PACKET_HEADER_SIZE - block.wire_size;
        qv::Io_result r = read(context, block.wire + block.wire_size, want);
        if (r.kind == qv::Io_result::would_block) return Receive_step::partial;
        if (r.kind != qv::Io_result::data) {
            qv::console_printf("recv error header part  sock=%x   err=%d\n", conn, r.err);
            return Receive_step::closed;
        }
        block.wire_size += static_cast<uint32_t>(r.bytes);
        if (block.wire_size < PACKET_HEADER_SIZE) return Receive_step::partial;
        const uint32_t head = packet_head_magic(block);
        if (head != PACKET_HEAD_MAGIC) {
            qv::console_printf("illigal header=%x\n", head);
            return Receive_step::bad_head;
        }
        const uint32_t length = packet_length(block);
        if (length < PACKET_MIN_LENGTH || length > PACKET_MAX_LENGTH) {
            qv::console_printf("ill length sock=%x len=%x\n", conn, length);
            return Receive_step::bad_length;
        }
        block.receive_state = PACKET_RECEIVING_BODY;
        return Receive_step::partial;
    }

    // The length was checked when the header came in, so the total fits the block.
    const uint32_t total = packet_length(block) + PACKET_HEADER_SIZE;
    qv::Io_result r = read(context, block.wire + block.wire_size, total - block.wire_size);
    if (r.kind == qv::Io_result::would_block) return Receive_step::partial;
    if (r.kind != qv::Io_result::data) {
        qv::console_printf("recv error data part  sock=%x   err=%d\n", conn, r.err);
        return Receive_step::closed;
    }
    block.wire_size += static_cast<uint32_t>(r.bytes);
    if (block.wire_size < total) return Receive_step::partial;
    if (wire_u32(block.wire + total - PACKET_TAIL_SIZE) != PACKET_TAIL_MAGIC) {
        qv::console_printf("ill tail sock=%x type=%x\n", conn, packet_type(block));
        return Receive_step::bad_tail;
    }
    block.socket = conn;
    block.receive_state = PACKET_RECEIVING_HEADER;
    return Receive_step::message;
}
