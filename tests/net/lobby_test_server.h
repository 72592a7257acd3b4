#pragma once
// A scripted lobby server for the lobby client's tests: a listener on loopback whose
// accepted connection is run by a transport of its own, and messages whose payloads
// are written byte by byte at the offsets the protocol gives (not with the builders
// under test).
#include "net/network.h"
#include "net/packet_pool.h"
#include "net/receive_queue.h"
#include "net_test_util.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace net_test {

// Message types as numbers on the wire.
constexpr uint32_t T_ERROR = 2;
constexpr uint32_t T_CONNECT = 3;
constexpr uint32_t T_DISCONNECT = 4;
constexpr uint32_t T_PING_REPLY = 0x10001u;
constexpr uint32_t T_CLIENT_HELLO = 0xff000001u;
constexpr uint32_t T_SELECT_STATE = 0xff000005u;
constexpr uint32_t T_START_TABLE = 0xff000009u;
constexpr uint32_t T_PLAYER_LIST = 0xff00000au;
constexpr uint32_t T_SERVER_HELLO = 0xff010001u;
constexpr uint32_t T_SERVER_JOIN = 0xff010002u;
constexpr uint32_t T_SERVER_LEAVE = 0xff010003u;
constexpr uint32_t T_SERVER_DISCONNECT = 0xff010004u;
constexpr uint32_t T_PLAYER_ENTRY = 0xff010005u;
constexpr uint32_t T_STATE_CHANGE = 0xff020001u;
constexpr uint32_t T_GAME_RULE = 0xff020002u;
constexpr uint32_t T_CHAT = 0xff020003u;

inline void put_at(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put_text(std::vector<uint8_t>& out, size_t at, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) out[at + i] = static_cast<uint8_t>(text[i]);
}
inline uint32_t get_at(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

// A 92-byte lobby entry: slot +0, id +4, name +8 (32 bytes), team +40, score +44,
// state +48, character +52, armour tenths +64.
struct Entry_spec {
    uint32_t id;
    std::string name;
    uint32_t state = 3;
    uint32_t score = 0;
};
inline std::vector<uint8_t> entry_bytes(const Entry_spec& e) {
    std::vector<uint8_t> out(92, 0);
    put_at(out, 4, e.id);
    put_text(out, 8, e.name);
    put_at(out, 44, e.score);
    put_at(out, 48, e.state);
    put_at(out, 52, 9);
    out[64] = 10;
    return out;
}
// Count and twelve entry places, as the hello reply and the player list carry them.
inline std::vector<uint8_t> entry_list(uint32_t count, const std::vector<Entry_spec>& entries) {
    std::vector<uint8_t> out(4 + 12 * 92, 0);
    put_at(out, 0, count);
    for (size_t i = 0; i < entries.size() && i < 12; ++i) {
        const auto e = entry_bytes(entries[i]);
        std::copy(e.begin(), e.end(), out.begin() + 4 + static_cast<std::ptrdiff_t>(i * 92));
    }
    return out;
}
// The hello reply: assigned id, count, twelve places, join kind.
inline std::vector<uint8_t> hello_reply(uint32_t id, uint32_t count, const std::vector<Entry_spec>& entries,
                                        uint32_t kind) {
    std::vector<uint8_t> out;
    put_le(out, id);
    const auto list = entry_list(count, entries);
    out.insert(out.end(), list.begin(), list.end());
    put_le(out, kind);
    return out;
}
// The 128-byte text of a refusal.
inline std::vector<uint8_t> text_payload(std::string_view text) {
    std::vector<uint8_t> out(128, 0);
    put_text(out, 0, text);
    return out;
}
// A 648-byte rule: key rate +630, delay +631, map number +644.
inline std::vector<uint8_t> rule_payload(uint8_t key_rate, uint8_t delay, int32_t map_number) {
    std::vector<uint8_t> out(648, 0);
    out[630] = key_rate;
    out[631] = delay;
    put_at(out, 644, static_cast<uint32_t>(map_number));
    return out;
}
// A 133-byte chat record: name +0 (20 bytes), 0, scope +21, text +22 (111 bytes).
inline std::vector<uint8_t> chat_payload(std::string_view name, uint8_t scope, std::string_view text) {
    std::vector<uint8_t> out(133, 0);
    put_text(out, 0, name);
    out[21] = scope;
    put_text(out, 22, text);
    return out;
}
inline std::vector<uint8_t> u32_payload(uint32_t v) {
    std::vector<uint8_t> out;
    put_le(out, v);
    return out;
}

class Scripted_server {
public:
    Scripted_server() = default;
    ~Scripted_server() { net.stop(); }

    // Wait up to timeout_ms for the client's connection, take it into the transport
    // and see its connection event.
    bool accept_client(int timeout_ms = DEADLINE_MS) {
        qv::Poll_item item{listener.fd, qv::POLL_READ, 0};
        if (qv::poll_wait(&item, 1, timeout_ms) != 1) return false;
        conn = net.adopt(listener.accept());
        if (conn == 0 || !net.start()) return false;
        PacketData* p = pop_within(queues, 0);
        Held h(p);
        return p && packet_type(*p) == T_CONNECT && p->socket == conn;
    }
    // True when a connection waits to be accepted within timeout_ms.
    bool connection_pending(int timeout_ms) {
        qv::Poll_item item{listener.fd, qv::POLL_READ, 0};
        return qv::poll_wait(&item, 1, timeout_ms) == 1;
    }
    // The next message from the client (or the transport's event), null after timeout_ms.
    PacketData* next(uint32_t timeout_ms = DEADLINE_MS) { return pop_within(queues, 0, timeout_ms); }
    bool send(uint32_t type, const std::vector<uint8_t>& payload) {
        Frame_spec f;
        f.type = type;
        f.payload = payload;
        return net.send_packet(conn, block_of(frame_bytes(f)));
    }
    void hang_up() { net.close_connection(conn); }

    Receive_queues queues;
    Network net{queues};
    Loopback_listener listener;
    uint32_t conn = 0;
};

} // namespace net_test
