#pragma once
// A server transport on a loopback port of its own, with its own queues, registry and
// collector, and raw clients that connect to it and read what it sends.
#include "net/network.h"
#include "net/packet_pool.h"
#include "net/packet_types.h"
#include "net/player_manager.h"
#include "server/input_collector.h"
#include "server/server_network.h"
#include "tests/net/net_test_util.h"
#include "tests/net/qv_match_snaps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace server_test {

using Bytes = std::vector<uint8_t>;

inline uint32_t le32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

// One whole message from a raw socket (header, then the length field's bytes); empty
// when the stream ended, failed or stayed silent for timeout_ms.
inline Bytes read_message(qv::Socket s, int timeout_ms = net_test::DEADLINE_MS) {
    Bytes m(20);
    if (qv::socket_recv_exact(s, m.data(), 20, timeout_ms) != 20) return {};
    const uint32_t length = le32(m.data() + 16);
    if (length < 4 || length > 1380) return {};
    m.resize(20 + length);
    if (qv::socket_recv_exact(s, m.data() + 20, length, timeout_ms) != length) return {};
    return m;
}
inline uint32_t message_type(const Bytes& m) { return m.size() >= 20 ? le32(m.data() + 8) : 0; }

// True when the peer's end of the stream arrives within timeout_ms with no byte before it.
inline bool reaches_end(qv::Socket s, int timeout_ms = net_test::DEADLINE_MS) {
    uint8_t b;
    return qv::socket_recv_exact(s, &b, 1, timeout_ms) == 0 && qv::socket_recv(s, &b, 1).kind == qv::Io_result::closed;
}

// True when everything the socket still holds is read and then the end of the stream
// comes, within timeout_ms of silence.
inline bool drains_to_end(qv::Socket s, int timeout_ms = net_test::DEADLINE_MS) {
    uint8_t sink[4096];
    for (;;) {
        const size_t got = qv::socket_recv_exact(s, sink, sizeof sink, timeout_ms);
        if (got == sizeof sink) continue;
        return qv::socket_recv(s, sink, 1).kind == qv::Io_result::closed;
    }
}

// A selection of state 1 carrying a battle record (totals 11, 22, 33, 44, 55), ping 77,
// a machine of its own and forged server fields (id 40, slot 3, score 999, a name).
inline _PLAYERSLOT_EX selection_with_record() {
    _PLAYERSLOT_EX e;
    e.init();
    e.slot.id = 40;
    e.slot.slot = 3;
    e.slot.score = 999;
    std::snprintf(e.slot.name, sizeof e.slot.name, "mallory");
    e.slot.state = CHARASELECT_STATE_PLAYER_SELECTING;
    e.slot.character = 2;
    e.slot.type = 1;
    e.slot.colour = 3;
    e.slot.team = 1;
    const int32_t totals[5] = {11, 22, 33, 44, 55};
    std::memcpy(e.battle_totals, totals, sizeof totals);
    e.ping = 77;
    return e;
}

// The entry a lobby player who joined under `name` with `id` holds after sending `sent`:
// the entry as sent, with the server's id, no slot, no score and the name of its hello.
inline _PLAYERSLOT_EX as_the_server_keeps(const _PLAYERSLOT_EX& sent, int32_t id, const char* name) {
    _PLAYERSLOT_EX kept = sent;
    kept.slot.id = id;
    kept.slot.slot = -1;
    kept.slot.score = 0;
    std::memset(kept.slot.name, 0, sizeof kept.slot.name);
    std::snprintf(kept.slot.name, sizeof kept.slot.name, "%s", name);
    return kept;
}

#ifdef QV_MATCH_TOOL
using net_test::played_snaps;
#endif

class Server_fixture : public net_test::Pool_checked {
protected:
    struct Client {
        qv::Socket fd = qv::NO_SOCKET;
        uint32_t conn = 0;  // the server's connection id
    };

    void SetUp() override {
        Pool_checked::SetUp();
        server = std::make_unique<Server_network>(*net, registry, collector);
        ASSERT_TRUE(server->open_listen_socket(0, true));
        ASSERT_NE(server->port(), 0);
        ASSERT_TRUE(server->start());
    }
    void TearDown() override {
        server->stop();
        for (qv::Socket s : fds_) qv::socket_close(s);
        registry.clear();
        Pool_checked::TearDown();
    }

    // Connect and wait for the server to announce the connection.
    Client connect_client(int receive_buffer = 0) {
        Client c;
        c.fd = net_test::raw_connect(server->port(), receive_buffer);
        if (c.fd != qv::NO_SOCKET) fds_.push_back(c.fd);
        uint32_t type = 0;
        if (!next_event(type, c.conn) || type != PACKET_TYPE_CONNECT) c.conn = 0;
        return c;
    }
    // Register the client as a player in a state, with a fresh id.
    Player& join(const Client& c, int32_t state, int32_t slot = -1) {
        net->set_admitted(c.conn);  // as the hello handler does
        Player& p = registry.add(c.conn);
        p.set_authority(registry.ids.get(), slot, state, 0);
        return p;
    }
    bool next_event(uint32_t& type, uint32_t& conn, uint32_t timeout_ms = net_test::DEADLINE_MS) {
        PacketData* p = net_test::pop_within(queues, 0, timeout_ms);
        if (!p) return false;
        type = packet_type(*p);
        conn = p->socket;
        release_packet(p);
        return true;
    }
    void forget(qv::Socket s) { std::erase(fds_, s); }

    Receive_queues queues;
    std::unique_ptr<Network> net = std::make_unique<Network>(queues);
    Player_Manager registry;
    INPUT_PACKET_MANAGER collector;
    std::unique_ptr<Server_network> server;

private:
    std::vector<qv::Socket> fds_;
};

} // namespace server_test
