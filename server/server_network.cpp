/*
 * Turns the general transport into the game server's: it listens, sets the limits for clients,
 * picks the recipients of each message from the registry and removes players the transport gives
 * up. Broadcasts take a list of sockets under the player lock and then queue to that list, so a
 * whole batch reaches one fixed set of players. The main thread and the transport's send thread
 * share the registry, the collector and one atomic flag, which tells the tick that a removal
 * happened.
 */
#include "server/server_network.h"

#include "game/records/rule_records.h"
#include "net/compressed_batch.h"
#include "net/messages.h"
#include "net/packet_types.h"
#include "net/player_manager.h"
#include "platform/os/console.h"
#include "platform/os/env.h"
#include "platform/os/message_box.h"
#include "server/input_collector.h"
#include "server/player_queries.h"

#include <mutex>

namespace {

// The states a broadcast's flags select.
bool flags_select(int32_t flags, int32_t state) {
    // BROADCAST_ALL is -1, which has both bits set, so it selects the five states listed here. A
    // player in another state gets no broadcast, whatever the flags.
    switch (state) {
    case CHARASELECT_STATE_PLAYER_SELECTING:
    case CHARASELECT_STATE_PLAYER_SELECTED:
    case CHARASELECT_STATE_PLAYER_WATCHING: return (flags & BROADCAST_LOBBY) != 0;
    case CHARASELECT_STATE_PLAYER_SPECTATING:
    case CHARASELECT_STATE_PLAYER_PLAYING: return (flags & BROADCAST_MATCH) != 0;
    default: return false;
    }
}

} // namespace

Server_network::Server_network(Network& net, Player_Manager& registry, INPUT_PACKET_MANAGER& collector)
    : net_(net), registry_(registry), collector_(collector) {}

// The give-up handler holds this object's address, so the transport's threads are joined before
// the object goes.
Server_network::~Server_network() { stop(); }

bool Server_network::open_listen_socket(uint16_t port, bool loopback_only) {
    int err = 0;
    switch (net_.listen(loopback_only ? qv::ipv4_loopback() : qv::ipv4_any(), port, err)) {
    case Network::Listen_outcome::listening: break;
    case Network::Listen_outcome::no_socket:
        qv::show_message_box("Error", "ソケットの作成に失敗しました。");
        return false;
    case Network::Listen_outcome::bind_failed:
        qv::console_printf("エラー: bind(), Error = %d\n\n", err);
        return false;
    case Network::Listen_outcome::listen_failed:
        qv::console_write("エラー\n");
        return false;
    }
    // Only the server sends batches; clients only ever send their own messages.
    net_.set_refuse_batches(true);
    net_.queues().limit_frame_blocks_per_connection(SERVER_FRAME_BLOCKS_PER_CLIENT);
    net_.queues().limit_system_blocks_per_connection(SERVER_SYSTEM_BLOCKS_PER_CLIENT);
    net_.set_client_limit(SERVER_ROOM_LIMIT, text_of(TEXT_SERVER_FULL));
    net_.set_address_refusal(text_of(TEXT_ADDRESS_BUSY));
    net_.set_pending_per_address(SERVER_PENDING_PER_ADDRESS);
    net_.set_pending_total(SERVER_PENDING_TOTAL);
    // Before it joins a client says hello (and may ping); nothing else is taken from it.
    net_.set_types_before_admission({PACKET_TYPE_CLIENT_HELLO, PACKET_TYPE_PING});
    net_.set_send_limits(SERVER_SEND_BACKLOG_BYTES, Network::SEND_STALL_LIMIT_MS);
    net_.set_accepted_send_buffer(SERVER_CLIENT_SEND_BUFFER);
    // Runs on the send thread once start has been called, so it is set here, before the threads
    // exist.
    net_.set_give_up_handler([this](uint32_t socket) { return give_up_player(socket); });
    // Begins in the lobby: input for match frames is refused until match_frames(true).
    accept_frames(0);
    return true;
}

bool Server_network::open_listen_socket(uint16_t port) {
    return open_listen_socket(port, qv::env_settings().loopback_only);
}

bool Server_network::start() { return net_.start(); }

void Server_network::stop() { net_.stop(); }

std::vector<uint32_t> Server_network::broadcast_by_state(uint32_t excluded, int32_t flags) {
    std::vector<uint32_t> out;
    // The lock must be recursive: give_up_player already holds it when its broadcast comes through
    // here. It covers the reading of the states, and the list returned is a copy, so a player may
    // leave before the message is queued.
    std::lock_guard<std::recursive_mutex> hold(registry_.lock);
    out.reserve(registry_.players.size());
    for (const auto& [socket, p] : registry_.players) {
        if (socket == excluded || !flags_select(flags, p->state)) continue;
        out.push_back(socket);
    }
    return out;
}

bool Server_network::queue_to(const std::vector<uint32_t>& recipients, const PacketData& message) {
    return net_.send_packet_to(recipients.data(), recipients.size(), message);
}

bool Server_network::queue_send(uint32_t socket, const PacketData& message, int32_t flags) {
    if (flags == 0) return net_.send_packet(socket, message);
    return queue_to(broadcast_by_state(socket, flags), message);
}

bool Server_network::queue_fragments(const std::vector<PacketData*>& fragments) {
    const std::vector<uint32_t> recipients = broadcast_by_state(0, BROADCAST_MATCH);
    bool ok = true;
    // The call stands before "&& ok" so that one failed fragment does not keep the later ones from
    // being queued, while the result still reports the failure.
    for (const PacketData* fragment : fragments) ok = queue_to(recipients, *fragment) && ok;
    return ok;
}

bool Server_network::queue_batch(COMPRESSED_PACKET_MAKER& maker) {
    const bool ok = maker.make() && queue_fragments(maker.fragments());
    // Cleared after queueing, since the fragments just sent are read from the maker.
    maker.clear();
    return ok;
}

void Server_network::accept_frames(int32_t current_frame) {
    // The test also keeps a negative frame from turning into a huge unsigned one. Frame 100 opens
    // channels 100 to 219.
    if (current_frame > 0)
        net_.queues().accept_window(static_cast<uint32_t>(current_frame), SERVER_FRAME_WINDOW);
    else
        net_.queues().accept_window(0, 0);
}

void Server_network::match_frames(bool open) {
    net_.queues().clear_frames();
    accept_frames(open ? 1 : 0);
}

bool Server_network::give_up_player(uint32_t socket) {
    // Held until the leave message is queued, so the removal and the choice of who hears of it see
    // the same registry.
    std::lock_guard<std::recursive_mutex> hold(registry_.lock);
    const int32_t id = Server_players(registry_).remove_player(socket, collector_);
    // A socket that belongs to no registered player ends here, with no recheck and no leave
    // message.
    if (id < 0) return false;
    // The tick looks again at what the others wait for (everyone ready, a complete
    // selection) now that this player is gone.
    removals_to_recheck_.store(true);
    PacketData left;
    // The id comes from remove_player's result, as the registry entry that held it is gone by now.
    make_player_left(left, static_cast<uint32_t>(id));
    queue_send(socket, left, BROADCAST_ALL);
    return true;
}

Server_network& server_network() {
    static Server_network instance(network(), player_manager(), input_packet_manager());
    return instance;
}
