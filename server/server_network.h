#pragma once
// The server's side of the transport: it listens instead of connecting, admits up to
// twelve players (a newcomer beyond, or beyond its address's bound of connections
// still to say hello, is refused with a text; one that finds every place of those
// connections taken takes the place of one that has not said hello), sends broadcasts to the
// players of chosen states, sends each match frame as one compressed batch, and gives
// up a client that stops taking what it is sent, telling the others it left.
//
// Threads: the transport's event and send threads do the socket work; the main
// thread (tick, handlers) queues messages. The give-up runs on the send thread and
// removes the player in one step under the player lock (its collector slot, its id,
// its registry entry), then queues PACKET_TYPE_SERVER_LEAVE to everyone else. No lock
// is held while sleeping or sending: queueing takes the send lock only to append.
//
// Lock order: player lock, then the collector's, the id pool's, the send or the pool
// lock. A caller may hold the player lock while it queues messages.
#include "net/network.h"

#include <atomic>
#include <cstdint>
#include <vector>

class COMPRESSED_PACKET_MAKER;
class INPUT_PACKET_MANAGER;
class Player_Manager;

// The most clients in the room.
constexpr int SERVER_ROOM_LIMIT = 12;
// Connections one address may hold before their hellos are accepted: room for a whole
// room's test clients or players behind one address, and for no more, so one host
// cannot fill the server's table with connections that never say hello.
constexpr int SERVER_PENDING_PER_ADDRESS = SERVER_ROOM_LIMIT;
// Connections still to say hello from all addresses at a time: what the connection
// table holds beside a full room. When they are all taken, a newcomer takes the place
// of one that has not said hello (Network::set_pending_total), so however many hosts
// open connections that never say hello, a player who says it finds a place.
constexpr int SERVER_PENDING_TOTAL = SOCKET_TABLE_SIZE - SERVER_ROOM_LIMIT;
// Broadcast flags: by the receiving players' states. 1 selecting, selected and
// watching (the lobby); 2 spectating and playing (the match); -1 every state.
constexpr int32_t BROADCAST_LOBBY = 1;
constexpr int32_t BROADCAST_MATCH = 2;
constexpr int32_t BROADCAST_ALL = -1;
// Frames ahead of the current one whose input is taken (two seconds' worth); any
// other channel but 0 is dropped on arrival.
constexpr uint32_t SERVER_FRAME_WINDOW = 120;
// Messages of one client waiting on the frame channels at a time. A client sends one
// input a frame and at most 20 frames ahead of the frame it applies; a peer that floods
// a channel ahead would otherwise hold the message pool's blocks until that frame came,
// and with the pool empty no other client's input got through.
constexpr size_t SERVER_FRAME_BLOCKS_PER_CLIENT = 64;
// Messages of one client waiting on channel 0 before the server stops reading it until
// the tick has taken some: a client sends a few lobby messages at a time, a flood
// waits in its own socket. Twelve clients at both bounds hold 864 blocks, which leaves
// the pool room for their receive blocks and a whole frame's batch.
constexpr size_t SERVER_SYSTEM_BLOCKS_PER_CLIENT = 8;
// A client's backlog bound, in bytes: ten seconds of a full room's match frames even if
// none of them compressed at all (600 frames of 10 snapshots of 1,104 bytes, the status
// and the end, cut into fragments: about 7 MB). Compressed, a frame of a twelve-client
// match is a few hundred bytes, so a client is given up by this bound only when it
// falls far behind; the time bound (a message not taken whole 10 s after it was queued,
// the transport's) decides first. The backlog holds no block of the pool: one copy of
// each message is shared by every client it waits for.
constexpr size_t SERVER_SEND_BACKLOG_BYTES = 8u << 20;
// Each client's kernel send buffer: a second or more of match traffic, so a client
// that stops reading is noticed within seconds instead of after megabytes.
constexpr int SERVER_CLIENT_SEND_BUFFER = 64 * 1024;

class Server_network {
public:
    Server_network(Network& net, Player_Manager& registry, INPUT_PACKET_MANAGER& collector);
    ~Server_network();
    Server_network(const Server_network&) = delete;
    Server_network& operator=(const Server_network&) = delete;

    // Listen on every local address at port, or on 127.0.0.1 only with loopback_only
    // (QVN_LOOPBACK_ONLY for the program). False, with the line or box of the failed
    // step, when the socket cannot be made, bound or put to listening.
    bool open_listen_socket(uint16_t port, bool loopback_only);
    // The same with QVN_LOOPBACK_ONLY deciding the address.
    bool open_listen_socket(uint16_t port);
    uint16_t port() const { return net_.listen_port(); }

    // Start the transport's threads (after open_listen_socket); stop joins them and
    // closes the listener and every client. Both may be called more than once.
    bool start();
    void stop();

    // Queue a copy of the message: flags 0 sends it to socket; other flags broadcast
    // it to the players whose state the flags select, leaving out socket (0: nobody).
    // A player whose input is being repeated (its lag mark set) is not left out: a
    // client rebuilds every frame from the server's records, those it skipped under
    // its key rate too. The recipients are decided here, once, under the player lock. One copy serves every recipient and holds no block of the
    // pool, so this fails (false, nothing queued) only for a malformed message.
    bool queue_send(uint32_t socket, const PacketData& message, int32_t flags);
    bool send_packet(uint32_t socket, const PacketData& message) { return queue_send(socket, message, 0); }
    // The connections a broadcast reaches, in connection order.
    std::vector<uint32_t> broadcast_by_state(uint32_t excluded, int32_t flags);

    // Make the maker's batch and queue its fragments in index order to the match's
    // players and spectators, all to the same recipients (decided once for the batch);
    // the maker is cleared for the next frame in every case. False when the batch
    // could not be made or a fragment was malformed.
    bool queue_batch(COMPRESSED_PACKET_MAKER& maker);
    // The same for fragments made already (the caller keeps them).
    bool queue_fragments(const std::vector<PacketData*>& fragments);

    // Take client input only on channel 0 and the frames current_frame ..
    // current_frame + SERVER_FRAME_WINDOW - 1 (0 in the lobby: channel 0 only).
    void accept_frames(int32_t current_frame);
    // A match's frame channels: open drops every frame message queued and takes the
    // match's inputs from frame 1 on; closed drops them too and takes channel 0 only.
    void match_frames(bool open);

    // The send thread's give-up of a client: true when it was a registered player,
    // now removed and announced to the others.
    bool give_up_player(uint32_t socket);
    // True once after give-ups removed players (the main thread then checks again
    // whether everyone left is ready, or the selection is complete).
    bool take_removals_to_recheck() { return removals_to_recheck_.exchange(false); }

private:
    bool queue_to(const std::vector<uint32_t>& recipients, const PacketData& message);

    Network& net_;
    Player_Manager& registry_;
    INPUT_PACKET_MANAGER& collector_;
    std::atomic<bool> removals_to_recheck_{false};
};

// The program's server transport over network(), player_manager() and
// input_packet_manager().
Server_network& server_network();
