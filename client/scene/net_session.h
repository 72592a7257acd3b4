#pragma once
// The client's connection to a match server while it is online: the transport, the
// lobby client on the process's player registry, the public-list fetch and the host
// name lookup, owned by the scene from the connect screen on.
//
// Nothing here blocks the caller: the list fetch runs on its own thread and the host
// name is looked up on another, each polled once per frame and bounded in time.
#include "net/compressed_batch.h"
#include "net/lobby_client.h"
#include "net/packet_pool.h"
#include "net/player_manager.h"
#include "net/network.h"
#include "net/server_list.h"
#include "net/server_silence.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

struct _GAMERULE;

// One lookup of a host name on a thread of its own. The thread is never waited for:
// a lookup given up (cancel, time-out, the session ending) leaves it to finish
// alone, holding only its own shared state.
class Host_lookup {
public:
    enum class Status : uint8_t { running, found, not_found };

    explicit Host_lookup(std::string host);
    Status status() const { return shared_->status.load(); }
    // The address found, in network byte order (valid once status() is found).
    uint32_t address() const { return shared_->address; }
    const std::string& host() const { return host_; }

private:
    struct Shared {
        std::atomic<Status> status{Status::running};
        uint32_t address = 0;  // written before status turns found
    };
    std::shared_ptr<Shared> shared_;
    std::string host_;
};

// "a.b.c.d" of an address in network byte order.
std::string dotted_address(uint32_t network_order);

struct Net_session {
    // rule: the client's current game rule; chat: where the lobby client's chat lines
    // go (the scene's log; null fields: the lobby client keeps its own).
    explicit Net_session(_GAMERULE& rule, Lobby_chat_storage chat = {});
    ~Net_session();
    Net_session(const Net_session&) = delete;
    Net_session& operator=(const Net_session&) = delete;

    Network network;
    // --- network battle ---
    // The server's frame batches: the network thread inflates them onto their channels.
    COMPRESSED_PACKET_QUEUE batches{network.queues()};
    // --- end network battle ---
    Lobby_client lobby;
    Server_list_fetch list_fetch;
    std::string list_base_url;            // where the public list is fetched from (the process's list host)
    std::unique_ptr<Host_lookup> lookup;  // set while the server's name is being looked up
    bool list_pending = false;            // a list fetch was started and not yet taken
    long list_status = -1;                // how the list host answered the last fetch (Server_list_fetch::reply_status)
    int32_t disconnect_frames = 0;        // updates spent waiting for the server to confirm leaving
    // --- lobby ---
    uint64_t lobby_ping_ms = 0;           // when the lobby last sent a ping (scene clock, ms)
    // --- end lobby ---
    // Whether the server still speaks (the lobby and a match's first frames look), on
    // the real clock unless a test lends another: the server runs in real time.
    Server_silence silence;
    std::function<uint64_t()> silence_clock;
};

// One look at the server's silence, pinging it when the watch asks. True when the
// server has answered nothing for the watch's bound (the caller gives it up). A
// connection that is already closed is not looked at: its end is seen on its own.
bool server_gone_silent(Net_session& session);
// The server counts as heard now (a state that looks begins).
void server_heard_now(Net_session& session);

// Sends one message block built by `build` under the room's lock (the builders read
// entries the network threads also write). False when no block was free or it could
// not be sent.
template <class Build>
bool net_send_built(Net_session& session, Build build) {
    PacketData* block = alloc_packet();
    if (!block) return false;
    {
        std::lock_guard<std::recursive_mutex> hold(session.lobby.players.lock);
        build(*block);
    }
    const bool sent = lobby_send(session.lobby, *block);
    release_packet(block);
    return sent;
}
