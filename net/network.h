#pragma once
// The transport: the TCP connections of a program and the two threads that move
// messages between them and the message blocks.
//
// - The network event thread waits on every connection at once, cuts what arrives
//   into messages (one read per connection and turn, the connections served in
//   turn from a rotating start) and puts them on the receive queues; it reports
//   connection events as local messages on channel 0: PACKET_TYPE_CONNECT when a
//   connection is made, PACKET_TYPE_DISCONNECT when it is lost. It is the only
//   thread that closes a descriptor: everyone else asks it to.
// - The send thread writes queued messages without ever waiting on one peer: each
//   connection has its own backlog, written as far as its socket takes it. A queued
//   message is a copy of its wire bytes outside the block pool (one copy shared by
//   every recipient of a broadcast), so queueing never fails for want of blocks and a
//   peer that falls behind holds no block. A peer that has not taken the whole of a
//   message within the stall bound of its queueing, or whose backlog passes the byte
//   bound, is given up ("あきらめ sock=%x") and disconnected; the others are not held
//   up.
//
// Connections are named by an id that is never reused within a run (the "socket" of
// every block and line), never by a descriptor number. A client opens one outgoing
// connection (entry 0); a server listens, and the event thread accepts its clients
// into the same table up to the client limit (adopt() takes one accepted elsewhere).
// A newcomer beyond the limit is sent the refusal text at once and closed a second
// later, without the event thread waiting for it. The table holds SOCKET_TABLE_SIZE
// entries; removing one moves the last into its place.
//
// Pause: while the pause flag is set neither thread touches a socket or a queue;
// each idles in 10 ms sleeps and sets its acknowledgement bit (1 send thread, 2 event
// thread), so received bytes wait in the socket and queued messages in the queue.
//
// Locks: the socket-table lock guards the table, the receive blocks and the close
// requests; the send lock guards the send queue and is held only to append or take.
// Neither is held while another lock is taken, except the pool lock (and the
// console's, a leaf). Reads and writes under the table lock never wait: every
// socket is non-blocking.
#include "net/packet.h"
#include "net/rate_line.h"
#include "net/receive_queue.h"
#include "platform/os/socket.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <mutex>
#include <thread>
#include <vector>

constexpr int SOCKET_TABLE_SIZE = 64;

class Network {
public:
    static constexpr size_t SEND_BACKLOG_BYTES = 4u << 20;  // bytes waiting for one peer
    static constexpr uint32_t SEND_STALL_LIMIT_MS = 10000;  // a message not taken whole this long after its queueing
    static constexpr uint32_t REFUSAL_CLOSE_MS = 1000;     // a refused newcomer's time to read its text

    // Received messages go to the given queues (by default the process's own).
    explicit Network(Receive_queues& queues = receive_queues());
    // Stops the threads and closes every connection.
    ~Network();
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    // Client: start connecting to host (a name or a dotted address) at port. Resets
    // the table and clears the pause; the outcome arrives as PACKET_TYPE_CONNECT (a
    // refused connection is followed at once by PACKET_TYPE_DISCONNECT). False, with
    // a line, when the socket cannot be made, the host has no address, the connect
    // fails at once, or the threads are running (stop them first).
    bool open(const char* host, uint16_t port);
    // Take an established connection (one the server accepted) into the table; its
    // PACKET_TYPE_CONNECT is queued by the event thread. The new id, or 0 when the
    // table is full (the socket is closed then).
    uint32_t adopt(qv::Socket s);

    // Server: listen for clients at address:port with the largest backlog the system
    // keeps (qv::listen_backlog_max), so a burst of connects is not met with dropped
    // handshakes that a client retries only a second or more later. Resets the
    // table; the listening socket stays until stop(). The event thread then runs
    // while the threads run, with or without clients. err holds the system's reason.
    enum class Listen_outcome : uint8_t { listening, no_socket, bind_failed, listen_failed };
    Listen_outcome listen(uint32_t address, uint16_t port, int& err);
    // The port listened on (0 when not listening).
    uint16_t listen_port() const { return listen_port_; }
    // Server: accept a client only while fewer than max_clients are in the table;
    // each newcomer beyond gets the text (CP932) as a PACKET_TYPE_ERROR message, is
    // never announced, and is closed REFUSAL_CLOSE_MS later. Set it before start().
    void set_client_limit(int max_clients, std::string_view refusal_cp932);
    // Server: the text (CP932) of a newcomer refused for its address (its bound of
    // connections not yet admitted is taken by connections that have had no time yet to
    // say hello, or it has opened too many lately), sent and closed as for the client
    // limit. Empty (the default): the client limit's text. Set it before start().
    void set_address_refusal(std::string_view refusal_cp932);
    // Server: the kernel send buffer of each accepted client (0: the system's own,
    // which on loopback can swallow megabytes before a non-reading peer shows). A
    // fixed size bounds what a client that stops reading holds before its backlog
    // grows and it is given up. Set it before start().
    void set_accepted_send_buffer(int bytes) { accepted_send_buffer_ = bytes; }
    // Server: at most n connections from one address that have not been admitted
    // (set_admitted) at a time; a newcomer beyond takes the place of one of them as told
    // at set_pending_total, or is refused as for the client limit.
    // With such a bound the client limit counts admitted connections only, so the
    // connections that have not said their hello yet take no place of the room and one
    // host cannot fill it. 0 (the default): no bound, every connection counts against
    // the client limit. Set it before start().
    void set_pending_per_address(int n) { pending_per_address_ = std::max(n, 0); }
    // Server: at most n connections not yet admitted in all (with a bound per address
    // set; at most SOCKET_TABLE_SIZE minus the client limit, so the admitted always have
    // their places). When they are all taken, or the newcomer's address holds its bound,
    // the newcomer takes the place of one of them (of its own address when that address
    // is at its bound), never one whose hello passed the server's checks
    // (set_hello_passed), in this order, the oldest first within each rank:
    //   1. one at least DISPLACE_MIN_AGE_MS old that has sent nothing or whose hello failed
    //      (set_hello_failed): it had its time;
    //   2. one whose hello failed, however young; one that old that has sent part of a
    //      message only;
    //   3. a younger one that has sent nothing in the FIRST_BYTES_GRACE_MS since it was
    //      accepted;
    //   4. a younger one that has sent bytes (its hello is on its way), or that was
    //      accepted less than FIRST_BYTES_GRACE_MS ago (its first bytes may be on their way:
    //      a client sends its hello as its connect completes, moments before the server
    //      accepts it or just after), of an address one of whose hellos failed in the last
    //      FAILED_ADDRESS_MS;
    //   5. the same of any other address. Under a crowd whose failing hellos are judged
    //      and turned over at once, the connection left waiting longest for its hello to
    //      be read is a player's; its address's record, not its age, decides.
    // Ranks 3 to 5 are of the newcomer's own address only when that address is at its
    // bound, and then only one that has sent nothing (players behind one address arriving
    // together do not take each other's places), and they are taken only while the
    // newcomer's address has not taken more than a burst of such places lately (then a
    // few a second; of its own, more), so connections that close and come back at once
    // cannot turn the places over faster than a player says hello. A newcomer that finds
    // no place is refused: for its address (the text of set_address_refusal) when its
    // address is at its bound or has used its burst, else as for the client limit. So
    // connections that never say hello, or say one that fails, from however many hosts,
    // cannot keep a player out, and a player's connection is the last taken from the
    // moment it is accepted unless its address's hellos fail. Set it before start().
    void set_pending_total(int n) { pending_total_ = std::clamp(n, 0, SOCKET_TABLE_SIZE); }
    static constexpr uint32_t DISPLACE_MIN_AGE_MS = 2000;
    // The age below which a connection is never displaced (DISPLACE_MIN_AGE_MS unless a
    // test changes it).
    void set_displace_min_age_ms(uint32_t ms) { displace_min_age_ms_.store(ms); }
    // How long after its acceptance a connection that has sent nothing ranks with those
    // whose bytes came (rank 4 above; FIRST_BYTES_GRACE_MS unless a test changes it).
    static constexpr uint32_t FIRST_BYTES_GRACE_MS = 250;
    void set_first_bytes_grace_ms(uint32_t ms) { first_bytes_grace_ms_.store(ms); }
    // How long after a failed hello its address's young connections rank before others'.
    static constexpr uint32_t FAILED_ADDRESS_MS = 5000;
    // Places of young connections (ranks 3 to 5 above) an address's newcomers may take
    // in a burst, and then per second.
    static constexpr double NEWCOMERS_BURST = 12;
    static constexpr double NEWCOMERS_PER_SECOND = 2;
    static constexpr double OWN_NEWCOMERS_PER_SECOND = 10;
    // An address one of whose connections that had its time (DISPLACE_MIN_AGE_MS) was
    // displaced by another address's newcomer takes no other address's young place for
    // this long (old places, failed ones and its own stay open to it), so hosts whose
    // connections come back at once cannot turn over the places of those still saying
    // their hello. A young connection taken rests its address only when nothing else of
    // that address has spoken (sent bytes, passed a hello or joined). An address one of whose
    // connections the server closes after that age without a hello, passed or failed
    // (its hello deadline), rests the same way.
    static constexpr uint32_t DISPLACED_HOST_REST_MS = 5000;
    // Connections not yet admitted that were closed to make room for newcomers.
    uint64_t displaced_connections() const { return displaced_total_.load(); }
    // The connection's hello passed every check and waits to be answered (its address's
    // hellos are held for a while): it is not displaced. Unknown ids are ignored.
    void set_hello_passed(uint32_t conn);
    // The connection's hello failed the server's checks (or could not be read as one):
    // it is displaced ahead of those still to say theirs. Unknown ids are ignored.
    void set_hello_failed(uint32_t conn);
    // Newcomers refused for their address (set_address_refusal) since listen().
    uint64_t refused_for_address() const { return refused_for_address_total_.load(); }
    // Server: the only message types taken from a connection not yet admitted, on channel
    // 0 only (empty, the default: everything). Anything else it sends is dropped on
    // arrival and counted (one line a second at most), so a connection that never joined
    // holds no block of the pool on a frame channel and reaches no handler. Its messages
    // waiting on channel 0 are bounded in all (PENDING_QUEUED_MAX) and one per connection:
    // beyond, it is not read until the consumer has taken them (its connection events,
    // which the transport makes, count toward neither). Set it before start().
    void set_types_before_admission(std::vector<uint32_t> types) { types_before_admission_ = std::move(types); }
    static constexpr size_t PENDING_QUEUED_MAX = 16;
    // Messages dropped because their connection had not been admitted.
    uint64_t dropped_before_admission() const { return dropped_before_admission_.load(); }
    // The connection has joined (its hello was accepted): it takes a place of the room
    // and no longer counts against its address's bound. Unknown ids are ignored.
    void set_admitted(uint32_t conn);
    // The IPv4 address a connection comes from (network byte order); 0 when unknown.
    uint32_t peer_address(uint32_t conn) const;
    // How long a refused newcomer is given to read its text before its close
    // (REFUSAL_CLOSE_MS unless a test stretches it); taken by refusals made after the call.
    void set_refusal_close_ms(uint32_t ms) { refusal_close_ms_.store(ms); }
    // Newcomers refused for the client limit since listen().
    uint64_t refused_connections() const { return refused_total_.load(); }
    // Wire bytes of every whole message received since construction (all connections).
    uint64_t received_bytes() const { return received_bytes_.load(); }

    // Start the event thread and the send thread; true when both run. Does nothing
    // while running. The event thread ends by itself when the table is empty.
    bool start();
    // Join both threads, close every connection, release every queued send and
    // every received block. True when both threads have ended.
    bool stop();

    // Queue a copy of the block's wire bytes for the connection; the caller keeps
    // its block. False (nothing queued) only when the block's wire size is not
    // 24 .. 1,400.
    bool send_packet(uint32_t conn, const PacketData& block);
    // The same block for several connections, queued in one go (so no other message
    // comes between its copies) as one copy they share. False (nothing queued) only for
    // a bad wire size.
    bool send_packet_to(const uint32_t* conns, size_t count, const PacketData& block);
    // Close a connection (no PACKET_TYPE_DISCONNECT is queued for a close asked for
    // here). Done by the event thread when it runs, else at once. Unknown ids are ignored.
    void close_connection(uint32_t conn);

    // Socket table.
    int connection_count() const;
    uint32_t socket_table_socket_at(int index) const;  // 0 when there is no such entry
    bool has_connection(uint32_t conn) const;

    // Pause handshake. Setting the pause clears the acknowledgements first; clearing
    // it clears them too and both threads resume.
    void set_pause(bool on);
    bool paused() const { return pause_.load(); }
    uint8_t pause_acks() const { return pause_acks_.load(); }

    bool running() const { return running_.load(); }
    // False once the event thread has left its loop (or was never started).
    bool event_thread_active() const;

    // A connection that sends a connection event (PACKET_TYPE_CONNECT or
    // PACKET_TYPE_DISCONNECT, which only the event thread makes) is closed with the line
    // "connection event type=%x from sock=%x", then PACKET_TYPE_DISCONNECT as for a
    // broken frame; the forged message and everything after it are never queued.

    // Where PACKET_TYPE_SERVER_COMPRESSED fragments go instead of their channel's
    // queue; the sink takes the block. Set it before start().
    void set_batch_sink(std::function<void(PacketData*)> sink) { batch_sink_ = std::move(sink); }
    // The server's rule: only the server sends batches, so a connection that sends a
    // PACKET_TYPE_SERVER_COMPRESSED is closed ("batch from client sock=%x", then
    // PACKET_TYPE_DISCONNECT as for a broken frame) and its fragment released unread.
    // Set it before start().
    void set_refuse_batches(bool on) { refuse_batches_ = on; }

    // The per-peer send bounds (defaults above): the bytes a peer's backlog may hold,
    // and the time a peer has to take the whole of a message once it was queued.
    void set_send_limits(size_t backlog_bytes, uint32_t stall_ms);
    // Called on the send thread, with no lock of the transport held, for a peer it
    // gives up, before its connection is closed. True when the handler has dealt with
    // the peer's departure itself; otherwise PACKET_TYPE_DISCONNECT is queued for it
    // as for a lost connection. Set it before start().
    void set_give_up_handler(std::function<bool(uint32_t conn)> handler) { give_up_handler_ = std::move(handler); }

    Receive_queues& queues() { return queues_; }

private:
    enum class Link : uint8_t { connecting, connected };
    struct Connection {
        uint32_t id = 0;
        qv::Socket fd = qv::NO_SOCKET;
        Link link = Link::connected;
        bool announce = false;                // PACKET_TYPE_CONNECT still to be queued
        bool closing = false;                 // a close is asked for: nothing more is sent
        bool admitted = false;                // joined: takes a place of the room
        uint32_t address = 0;                 // the peer's IPv4 address (0: unknown)
        bool hello_passed = false;            // its hello passed and waits for its answer: not displaced
        bool hello_failed = false;            // its hello failed: displaced first
        bool heard = false;                   // bytes have come from it
        uint64_t opened_ms = 0;               // when it was taken into the table
        PacketData* receiving = nullptr;      // the block being filled; null when the pool had none
    };
    struct Close_request {
        uint32_t id;
        bool report;  // queue PACKET_TYPE_DISCONNECT
    };
    // A queued message's wire bytes, shared by the recipients it was queued for.
    using Wire = std::shared_ptr<const std::vector<uint8_t>>;
    struct Send_entry {
        uint32_t conn;
        Wire bytes;
    };
    struct Event {
        uint32_t type;
        uint32_t conn;
    };
    // What the send thread still has to write to one peer.
    struct Queued {
        Wire bytes;
        uint64_t since_ms;  // when the send thread took it (or the last pause ended)
    };
    struct Backlog {
        std::deque<Queued> messages;
        uint32_t offset = 0;  // bytes of the front message already written
        size_t bytes = 0;     // bytes not yet written
    };
    enum class Write_outcome : uint8_t { emptied, blocked, waiting, gone };

    // Socket table (under table_lock_).
    int find_locked(uint32_t conn) const;
    // Append a connection with a new id and its receive block; the new count, -1 when full.
    int socket_table_add_locked(qv::Socket fd, Link link);
    // An established connection into the table, announced by the event thread, while
    // the room has a place for it (fewer than limit, and within its address's bound of
    // connections not yet admitted): its id, or 0 (the socket is left to the caller).
    // displaced: a connection not yet admitted that was closed to make the place (0:
    // none); its PACKET_TYPE_DISCONNECT is the caller's to queue, when it was announced.
    // for_address: a refusal is for the newcomer's address (set_address_refusal).
    uint32_t admit(qv::Socket s, int limit, uint32_t* displaced = nullptr, bool* displaced_announced = nullptr,
                   bool* for_address = nullptr);
    // Whether the newcomer from address may have a place, and where.
    enum class Room : uint8_t { full, address_full, free, displace };
    Room room_for_locked(uint32_t address, int limit, uint64_t now, int* victim);
    // The connection a newcomer from address may displace (only of `address` with
    // own_only; see set_pending_total), -1 for none; *young: it is of rank 3, 4 or 5.
    int displaceable_locked(uint32_t address, bool own_only, uint64_t now, bool* young) const;
    void rest_locked(uint32_t address, uint64_t now);
    bool silent_host_locked(int index) const;
    // A hello of the address failed in the last FAILED_ADDRESS_MS.
    bool failed_lately_locked(uint32_t address, uint64_t now) const;
    void rest_if_silent_locked(uint32_t conn, uint64_t now);
    // Close one entry: receive block released, sending shut down, descriptor closed,
    // the last entry moved into its place. The entry's index, -1 when there was none.
    int close_connection_locked(uint32_t conn);
    void socket_table_reset_locked();
    void request_close(uint32_t conn, bool report);

    // Event thread.
    void network_event_thread();
    void run_close_requests();
    void announce_new_connections();
    void refill_receive_blocks();
    bool receive_packet(uint32_t conn);
    // Queue a received message (or hand a fragment to the batch sink). False when the
    // message ends its connection.
    bool deliver(PacketData* block, bool admitted);
    void connection_lost(uint32_t conn);
    // The count lines of lost and displaced connections, when due.
    void report_event_lines(uint64_t now);
    void post_event(uint32_t type, uint32_t conn);
    void flush_events();
    bool event_pending_for(uint32_t conn) const;
    void handle_ready(uint32_t conn, uint16_t got, bool connecting);
    // Listening (event thread): take the pending newcomers, refuse those beyond the
    // limit, close refused ones whose time has come (all of them with all set).
    void accept_clients(uint64_t now);
    void refuse(qv::Socket s, uint64_t now, bool for_address);
    void close_refused(uint64_t now, bool all);
    void close_listener();

    // One idle turn of a paused thread: sleep, then acknowledge if still paused.
    void idle_while_paused(uint8_t ack_bit);

    // Send thread.
    void send_thread();
    void take_send_queue(uint64_t now);
    // Write what the peer's socket takes now; fd is set to the peer's descriptor.
    Write_outcome write_backlog(uint32_t conn, Backlog& b, qv::Socket& fd, uint64_t now);
    // The peer has not taken the front message in time, or holds too many bytes.
    bool overdue(const Backlog& b, uint64_t now) const;
    void give_up(uint32_t conn, Backlog& b);
    void release_backlogs();
    void release_send_queue();

    Receive_queues& queues_;
    std::function<void(PacketData*)> batch_sink_;
    bool refuse_batches_ = false;
    std::function<bool(uint32_t)> give_up_handler_;

    // Listening: set by listen() and stop() while the threads do not run, else used by
    // the event thread only.
    struct Refused {
        qv::Socket fd;
        uint64_t close_at;
    };
    qv::Socket listener_ = qv::NO_SOCKET;
    uint16_t listen_port_ = 0;
    int client_limit_ = SOCKET_TABLE_SIZE;
    int pending_per_address_ = 0;
    int pending_total_ = SOCKET_TABLE_SIZE;
    std::atomic<uint32_t> displace_min_age_ms_{DISPLACE_MIN_AGE_MS};
    std::atomic<uint32_t> first_bytes_grace_ms_{FIRST_BYTES_GRACE_MS};
    std::map<uint32_t, uint64_t> failed_;  // per address: when a hello of it last failed (table lock)
    std::map<uint32_t, uint64_t> resting_;  // per address: no other's young place until then (table lock)
    std::map<uint32_t, std::array<Token_bucket, 2>> newcomers_;  // per address: young places of others, of its own (table lock)
    std::vector<uint32_t> types_before_admission_;
    std::atomic<uint64_t> dropped_before_admission_{0};
    uint64_t dropped_unsaid_ = 0;       // dropped before admission since the last line (event thread)
    Rate_limited_line dropped_line_;
    Line_budget forged_lines_{24, 1};   // connection events and batches sent by a peer (event thread)
    std::atomic<uint64_t> displaced_total_{0};
    uint64_t displaced_unsaid_ = 0;     // displaced since the last line (event thread)
    Rate_limited_line displaced_line_;
    Line_budget lost_lines_{24, 1};     // "%d DISC" (event thread)
    uint64_t refusals_unsaid_ = 0;  // refused newcomers since the last refusal line
    Rate_limited_line refusal_line_;
    int accepted_send_buffer_ = 0;
    std::vector<uint8_t> refusal_wire_;
    std::string refusal_text_;
    std::vector<uint8_t> address_refusal_wire_;
    std::string address_refusal_text_;
    std::atomic<uint64_t> refused_for_address_total_{0};
    std::deque<Refused> refused_;   // oldest first; their close times ascend
    uint64_t accept_resume_ms_ = 0; // after running out of descriptors, the listener rests until then
    std::atomic<uint64_t> refused_total_{0};
    std::atomic<uint32_t> refusal_close_ms_{REFUSAL_CLOSE_MS};
    std::atomic<uint64_t> received_bytes_{0};
    Rate_limited_line accept_line_;

    mutable std::mutex table_lock_;
    std::array<Connection, SOCKET_TABLE_SIZE> table_{};
    int count_ = 0;
    std::vector<Close_request> close_requests_;
    bool event_thread_active_ = false;

    std::mutex send_lock_;
    std::deque<Send_entry> send_queue_;

    std::atomic<bool> running_{false};
    // The flag and the acknowledgements change together under pause_lock_, so an
    // acknowledgement never outlives the pause it answered.
    std::mutex pause_lock_;
    std::atomic<bool> pause_{false};
    std::atomic<uint8_t> pause_acks_{0};
    std::atomic<size_t> backlog_limit_{SEND_BACKLOG_BYTES};
    std::atomic<uint32_t> stall_limit_ms_{SEND_STALL_LIMIT_MS};

    qv::Wake_event event_wake_;
    qv::Wake_event send_wake_;
    std::thread event_thread_;
    std::thread send_thread_;

    // Event thread only.
    std::deque<Event> pending_events_;  // connection events waiting for a block
    uint32_t turn_ = 0;
    std::vector<uint32_t> pending_ids_;  // connections not yet admitted, as the last turn found them
    Rate_limited_line no_block_line_;   // "pp==0": a pool that stays dry would repeat it

    // Send thread only (and stop(), after the join).
    std::map<uint32_t, Backlog> backlogs_;
    std::deque<Send_entry> taken_;
    uint32_t send_turn_ = 0;
};

// The program's transport.
Network& network();
