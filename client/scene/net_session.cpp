/*
 * Looks up a server's name off the caller's thread, ties a session's transport to its lobby
 * client, and judges whether a connected server has gone silent. That check hands the watch the
 * time, the received byte count and the connection's held-back state, then acts on its verdict.
 * server_heard_now restarts the same watch.
 */
#include "client/scene/net_session.h"

#include "net/player_manager.h"
#include "platform/os/clock.h"
#include "platform/os/socket.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

Host_lookup::Host_lookup(std::string host) : shared_(std::make_shared<Shared>()), host_(std::move(host)) {
    // The thread captures copies and not this, so the Host_lookup can be destroyed while the name
    // is still being resolved.
    std::thread([shared = shared_, name = host_] {
        uint32_t address = 0;
        if (qv::resolve_ipv4(name.c_str(), address)) {
            shared->address = address;
            shared->status.store(Status::found);
        } else {
            shared->status.store(Status::not_found);
        }
    }).detach();
}

std::string dotted_address(uint32_t network_order) {
    uint8_t b[4];
    std::memcpy(b, &network_order, sizeof b);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}

Net_session::Net_session(_GAMERULE& rule, Lobby_chat_storage chat)
    : lobby(network, player_manager(), rule, &batches, chat), list_base_url(list_host_base_url()) {}

Net_session::~Net_session() {
    list_fetch.cancel();
    // Network threads write player entries, so they stop before the registry is cleared.
    if (network.running()) network.stop();
    player_manager().clear();
}

namespace {

uint64_t silence_now(const Net_session& n) { return n.silence_clock ? n.silence_clock() : qv::monotonic_ms(); }

}  // namespace

bool server_gone_silent(Net_session& n) {
    const uint32_t conn = n.lobby.server_conn;
    if (!n.network.running() || conn == 0 || !n.network.has_connection(conn)) return false;
    const uint64_t now = silence_now(n);
    const std::vector<uint32_t> held = n.network.queues().held_back_connections();
    const bool held_back = std::find(held.begin(), held.end(), conn) != held.end();
    switch (n.silence.look(now, n.network.received_bytes(), held_back)) {
    case Silence_step::ask:
        // Only a ping that was really sent is recorded as asked.
        if (lobby_send_ping(n.lobby)) n.silence.asked(now);
        return false;
    case Silence_step::gone: return true;
    case Silence_step::quiet: break;
    }
    return false;
}

void server_heard_now(Net_session& n) { n.silence.restart(silence_now(n), n.network.received_bytes()); }
