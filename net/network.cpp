#include "net/network.h"

#include "net/frame_reader.h"
#include "net/messages.h"
#include "net/packet_pool.h"
#include "net/packet_types.h"
#include "platform/os/clock.h"
#include "platform/os/console.h"
#include "platform/os/message_box.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace {

constexpr uint8_t PAUSE_ACK_SEND = 1;
constexpr uint8_t PAUSE_ACK_EVENT = 2;
constexpr uint32_t PAUSE_SLEEP_MS = 10;
constexpr int WAIT_MS = 1000;
// While a connection waits for a block or an event waits to be queued, the event
// thread looks again this often; while a peer's backlog waits, the send thread
// checks its bounds this often.
constexpr int RETRY_MS = 10;
constexpr int BACKLOG_CHECK_MS = 50;
// Listening: newcomers taken per turn (the rest
// wait for the next turn, so a connection storm cannot keep the clients unread);
// refused newcomers waiting for their close at once (beyond it the oldest is closed
// early); the listener's rest after the process ran out of descriptors.
constexpr int ACCEPTS_PER_TURN = 16;
constexpr size_t REFUSED_WAITING_MAX = 32;
constexpr uint32_t ACCEPT_REST_MS = 100;

// Ids of every connection of the process, never reused within a run (0 is none).
std::atomic<uint32_t> g_next_connection_id{1};
uint32_t new_connection_id() {
    uint32_t id;
    do {
        id = g_next_connection_id.fetch_add(1);
    } while (id == 0);
    return id;
}

qv::Io_result read_socket(void* context, void* buffer, size_t size) {
    return qv::socket_recv(*static_cast<qv::Socket*>(context), buffer, size);
}

// A connection event built in place: header, no payload, tail; channel 0.
bool queue_connection_event(Receive_queues& queues, uint32_t type, uint32_t conn) {
    PacketData* p = alloc_packet();
    if (!p) return false;
    packet_frame(*p, type, 0, 0);
    p->socket = conn;
    queues.push(0, p);
    return true;
}

} // namespace

Network::Network(Receive_queues& queues) : queues_(queues) {
    // The pool and the console are made before this object, so they are still there
    // when its destructor stops the threads at exit.
    packet_pool();
    qv::console_write("");
    qv::ignore_sigpipe();
}

Network::~Network() { stop(); }

// ---- socket table -----------------------------------------------------------------

int Network::find_locked(uint32_t conn) const {
    for (int i = 0; i < count_; ++i)
        if (table_[static_cast<size_t>(i)].id == conn) return i;
    return -1;
}

int Network::socket_table_add_locked(qv::Socket fd, Link link) {
    if (count_ == SOCKET_TABLE_SIZE) return -1;
    Connection& c = table_[static_cast<size_t>(count_)];
    c = Connection{};
    c.id = new_connection_id();
    c.fd = fd;
    c.link = link;
    c.receiving = alloc_packet();  // null: the event thread takes one when the pool has one
    return ++count_;
}

int Network::close_connection_locked(uint32_t conn) {
    const int i = find_locked(conn);
    if (i < 0) return -1;
    Connection& c = table_[static_cast<size_t>(i)];
    release_packet(c.receiving);
    qv::socket_shutdown_send(c.fd);
    qv::socket_close(c.fd);
    c = table_[static_cast<size_t>(count_ - 1)];
    table_[static_cast<size_t>(count_ - 1)] = Connection{};
    --count_;
    return i;
}

void Network::socket_table_reset_locked() {
    while (count_ > 0) close_connection_locked(table_[0].id);
}

int Network::connection_count() const {
    std::lock_guard<std::mutex> g(table_lock_);
    return count_;
}

uint32_t Network::socket_table_socket_at(int index) const {
    std::lock_guard<std::mutex> g(table_lock_);
    return index >= 0 && index < count_ ? table_[static_cast<size_t>(index)].id : 0;
}

bool Network::has_connection(uint32_t conn) const {
    std::lock_guard<std::mutex> g(table_lock_);
    return find_locked(conn) >= 0;
}

bool Network::event_thread_active() const {
    std::lock_guard<std::mutex> g(table_lock_);
    return event_thread_active_;
}

void Network::rest_locked(uint32_t address, uint64_t now) {
    if (resting_.size() > 4 * SOCKET_TABLE_SIZE) std::erase_if(resting_, [now](const auto& r) { return now >= r.second; });
    resting_[address] = now + DISPLACED_HOST_REST_MS;
}

bool Network::silent_host_locked(int index) const {
    // A young connection taken from another address rests its address only when nothing
    // of that address speaks: no other connection of it has sent bytes, said a hello that
    // passed, or joined. Players behind one address arriving together keep taking places.
    const Connection& v = table_[static_cast<size_t>(index)];
    if (v.heard || v.hello_failed || (v.receiving && v.receiving->wire_size > 0)) return false;
    for (int i = 0; i < count_; ++i) {
        if (i == index) continue;
        const Connection& c = table_[static_cast<size_t>(i)];
        if (c.address != v.address) continue;
        if (c.admitted || c.hello_passed || c.heard || (c.receiving && c.receiving->wire_size > 0)) return false;
    }
    return true;
}

void Network::rest_if_silent_locked(uint32_t conn, uint64_t now) {
    // The server closes a connection not yet joined that has said no hello in its time
    // (its hello deadline): its address rests as one displaced would, so hosts whose
    // connections come back at once after their deadline do not take the places of
    // those still saying their hello.
    const int i = find_locked(conn);
    if (i < 0) return;
    const Connection& c = table_[static_cast<size_t>(i)];
    if (c.admitted || c.closing || c.hello_passed || c.hello_failed) return;
    if (now - c.opened_ms < displace_min_age_ms_.load()) return;
    rest_locked(c.address, now);
}

void Network::request_close(uint32_t conn, bool report) {
    int closed_at = -1;
    {
        std::lock_guard<std::mutex> g(table_lock_);
        rest_if_silent_locked(conn, qv::monotonic_ms());
        if (event_thread_active_) {
            const int i = find_locked(conn);
            if (i >= 0) table_[static_cast<size_t>(i)].closing = true;
            close_requests_.push_back({conn, report});
        } else {
            closed_at = close_connection_locked(conn);
        }
    }
    if (closed_at < 0) {
        event_wake_.signal();
        return;
    }
    // No event thread to report it: nothing else can queue for this connection now.
    if (report) queue_connection_event(queues_, PACKET_TYPE_DISCONNECT, conn);
}

void Network::close_connection(uint32_t conn) { request_close(conn, false); }

// ---- open, adopt, start, stop -------------------------------------------------------

bool Network::open(const char* host, uint16_t port) {
    if (running_.load()) {
        qv::console_write("open: the network threads are running\n");
        return false;
    }
    {
        std::lock_guard<std::mutex> g(table_lock_);
        socket_table_reset_locked();
    }
    int err = 0;
    qv::Socket s = qv::tcp_socket(err);
    if (s == qv::NO_SOCKET) {
        qv::show_message_box("Error", "ソケットの作成に失敗しました。");
        return false;
    }
    qv::socket_set_nodelay(s, true);
    uint32_t address = 0;
    if (!host || !qv::resolve_ipv4(host, address)) {
        if (host) qv::console_write_cp932(std::string("host not found: ") + host + "\n");
        qv::socket_close(s);
        return false;
    }
    qv::socket_set_nonblocking(s, true);
    qv::console_write("connect enter\n");
    if (qv::socket_connect(s, address, port, err) == qv::Connect_status::failed) {
        qv::console_printf("connect error %d", err);
        qv::socket_close(s);
        return false;
    }
    qv::console_write("connect leave\n");
    {
        std::lock_guard<std::mutex> g(table_lock_);
        socket_table_add_locked(s, Link::connecting);  // the table was emptied above
    }
    pause_.store(false);
    event_wake_.signal();
    return true;
}

Network::Room Network::room_for_locked(uint32_t address, int limit, uint64_t now, int* victim) {
    if (pending_per_address_ == 0) return count_ < limit ? Room::free : Room::full;
    int admitted = 0, pending = 0, pending_here = 0;
    for (int i = 0; i < count_; ++i) {
        const Connection& c = table_[static_cast<size_t>(i)];
        if (c.admitted) {
            ++admitted;
        } else {
            ++pending;
            if (c.address == address) ++pending_here;
        }
    }
    if (admitted >= limit) return Room::full;
    const bool own_full = pending_here >= pending_per_address_;
    const int pending_limit = limit >= SOCKET_TABLE_SIZE ? pending_total_ : std::min(pending_total_, SOCKET_TABLE_SIZE - limit);
    if (!own_full && pending < pending_limit && count_ < SOCKET_TABLE_SIZE) return Room::free;
    bool young = false;
    const int i = displaceable_locked(address, own_full, now, &young);
    if (i < 0) return own_full ? Room::address_full : Room::full;
    if (young) {
        // A young connection's place is taken only while the newcomer's address has not
        // taken many lately, so connections that close and come back at once cannot turn
        // the places over faster than a player says hello: another address's a few a
        // second, its own (at its bound) more, as they are its own players' only.
        const bool own = table_[static_cast<size_t>(i)].address == address;
        const double rate = own ? OWN_NEWCOMERS_PER_SECOND : NEWCOMERS_PER_SECOND;
        // An address whose silent connection that had its time was just displaced by
        // another's takes no other address's young place for a while: hosts whose
        // connections come back at once cannot turn over the places of those still
        // saying their hello.
        if (!own) {
            const auto rest = resting_.find(address);
            if (rest != resting_.end() && now < rest->second) return Room::address_full;
        }
        if (newcomers_.size() > 4 * SOCKET_TABLE_SIZE)
            std::erase_if(newcomers_, [now](const auto& n) {
                return n.second[0].full(NEWCOMERS_BURST, NEWCOMERS_PER_SECOND, now) &&
                       n.second[1].full(NEWCOMERS_BURST, OWN_NEWCOMERS_PER_SECOND, now);
            });
        if (!newcomers_[address][own ? 1 : 0].take(NEWCOMERS_BURST, rate, now)) return Room::address_full;
    }
    *victim = i;
    return Room::displace;
}

int Network::displaceable_locked(uint32_t address, bool own_only, uint64_t now, bool* young) const {
    // Ranks (see set_pending_total): 0 old and silent or failed; 1 failed, or old with part
    // of a message only; 2 young and silent past its first moments; 3 and 4 young with
    // bytes come, or accepted only moments ago (its hello may be on its way): 3 of an
    // address whose hello failed lately, 4 of any other. Within a rank the
    // oldest (ids grow with each connection). A young one of the newcomer's own address
    // only when that address is at its bound, and then only one that has sent nothing:
    // players behind one address arriving together do not take each other's places.
    const uint32_t min_age = displace_min_age_ms_.load();
    const uint32_t grace = first_bytes_grace_ms_.load();
    int best = -1, best_rank = 5;
    for (int i = 0; i < count_; ++i) {
        const Connection& c = table_[static_cast<size_t>(i)];
        if (c.admitted || c.closing || c.hello_passed) continue;
        if (own_only && c.address != address) continue;
        const bool old = now - c.opened_ms >= min_age;
        int rank;
        if (c.hello_failed) {
            rank = old ? 0 : 1;
        } else {
            // Bytes read, or waiting in the socket to be read: its hello is on its way.
            const bool heard = c.heard || (c.receiving && c.receiving->wire_size > 0) ||
                               ((old ? 0 : 2) <= best_rank && qv::socket_unread_bytes(c.fd) > 0);
            if (!old && c.address == address && (heard || !own_only)) continue;
            const bool fresh = now - c.opened_ms < grace;
            rank = old ? (heard ? 1 : 0) : !(heard || fresh) ? 2 : failed_lately_locked(c.address, now) ? 3 : 4;
        }
        if (best < 0 || rank < best_rank || (rank == best_rank && c.id < table_[static_cast<size_t>(best)].id)) {
            best = i;
            best_rank = rank;
        }
    }
    *young = best >= 0 && best_rank >= 2;
    return best;
}

uint32_t Network::admit(qv::Socket s, int limit, uint32_t* displaced, bool* displaced_announced, bool* for_address) {
    qv::socket_set_nonblocking(s, true);
    qv::socket_set_nodelay(s, true);
    const uint32_t address = qv::socket_peer_ipv4(s);
    const uint64_t now = qv::monotonic_ms();
    std::lock_guard<std::mutex> g(table_lock_);
    int victim = -1;
    const Room room = room_for_locked(address, limit, now, &victim);
    if (room == Room::full || room == Room::address_full) {
        if (for_address) *for_address = room == Room::address_full;
        return 0;
    }
    if (room == Room::displace) {
        const Connection& v = table_[static_cast<size_t>(victim)];
        if (displaced) *displaced = v.id;
        if (displaced_announced) *displaced_announced = !v.announce;
        if (v.address != address && (now - v.opened_ms >= displace_min_age_ms_.load() || silent_host_locked(victim)))
            rest_locked(v.address, now);
        close_connection_locked(v.id);
        displaced_total_.fetch_add(1);
    }
    const int count = socket_table_add_locked(s, Link::connected);
    if (count <= 0) return 0;
    Connection& c = table_[static_cast<size_t>(count - 1)];
    c.announce = true;
    c.address = address;
    c.opened_ms = now;
    return c.id;
}

void Network::set_hello_passed(uint32_t conn) {
    std::lock_guard<std::mutex> g(table_lock_);
    const int i = find_locked(conn);
    if (i >= 0) table_[static_cast<size_t>(i)].hello_passed = true;
}

void Network::set_hello_failed(uint32_t conn) {
    std::lock_guard<std::mutex> g(table_lock_);
    const int i = find_locked(conn);
    if (i < 0 || table_[static_cast<size_t>(i)].hello_passed) return;
    table_[static_cast<size_t>(i)].hello_failed = true;
    const uint64_t now = qv::monotonic_ms();
    if (failed_.size() > 4 * SOCKET_TABLE_SIZE)
        std::erase_if(failed_, [now](const auto& f) { return now - f.second >= FAILED_ADDRESS_MS; });
    failed_[table_[static_cast<size_t>(i)].address] = now;
}

bool Network::failed_lately_locked(uint32_t address, uint64_t now) const {
    const auto f = failed_.find(address);
    return f != failed_.end() && now - f->second < FAILED_ADDRESS_MS;
}

void Network::set_admitted(uint32_t conn) {
    std::lock_guard<std::mutex> g(table_lock_);
    const int i = find_locked(conn);
    if (i >= 0) table_[static_cast<size_t>(i)].admitted = true;
}

uint32_t Network::peer_address(uint32_t conn) const {
    std::lock_guard<std::mutex> g(table_lock_);
    const int i = find_locked(conn);
    return i < 0 ? 0 : table_[static_cast<size_t>(i)].address;
}

uint32_t Network::adopt(qv::Socket s) {
    if (s == qv::NO_SOCKET) return 0;
    const uint32_t id = admit(s, SOCKET_TABLE_SIZE);
    if (id == 0) {
        qv::console_write("socket table full\n");
        qv::socket_close(s);
        return 0;
    }
    event_wake_.signal();
    return id;
}

Network::Listen_outcome Network::listen(uint32_t address, uint16_t port, int& err) {
    if (running_.load()) {
        qv::console_write("listen: the network threads are running\n");
        err = 0;
        return Listen_outcome::listen_failed;
    }
    {
        std::lock_guard<std::mutex> g(table_lock_);
        socket_table_reset_locked();
    }
    close_refused(0, true);
    close_listener();
    qv::Listen_step failed = qv::Listen_step::none;
    qv::Socket s = qv::tcp_listen(address, port, qv::listen_backlog_max(), err, &failed);
    switch (failed) {
    case qv::Listen_step::none: break;
    case qv::Listen_step::socket: return Listen_outcome::no_socket;
    case qv::Listen_step::bind: return Listen_outcome::bind_failed;
    case qv::Listen_step::listen: return Listen_outcome::listen_failed;
    }
    // A newcomer that leaves between the wake-up and the accept must not block the thread.
    qv::socket_set_nonblocking(s, true);
    listener_ = s;
    listen_port_ = qv::socket_local_port(s);
    accept_resume_ms_ = 0;
    refused_total_.store(0);
    refused_for_address_total_.store(0);
    pause_.store(false);
    return Listen_outcome::listening;
}

void Network::set_client_limit(int max_clients, std::string_view refusal_cp932) {
    client_limit_ = std::clamp(max_clients, 0, SOCKET_TABLE_SIZE);
    refusal_text_.assign(refusal_cp932);
    PacketData p;
    make_text_message(p, refusal_cp932);
    refusal_wire_.assign(p.wire, p.wire + p.wire_size);
}

void Network::set_address_refusal(std::string_view refusal_cp932) {
    address_refusal_text_.assign(refusal_cp932);
    address_refusal_wire_.clear();
    if (refusal_cp932.empty()) return;
    PacketData p;
    make_text_message(p, refusal_cp932);
    address_refusal_wire_.assign(p.wire, p.wire + p.wire_size);
}

void Network::close_listener() {
    if (listener_ == qv::NO_SOCKET) return;
    qv::socket_close(listener_);
    listener_ = qv::NO_SOCKET;
    listen_port_ = 0;
}

bool Network::start() {
    if (running_.load()) return true;
    if (!event_wake_.valid() || !send_wake_.valid()) {
        qv::console_write("network: no wake-up event\n");
        return false;
    }
    running_.store(true);
    {
        std::lock_guard<std::mutex> g(table_lock_);
        event_thread_active_ = true;
    }
    // A connection held back for its share of channel 0 or of the frame channels is
    // read again as soon as the consumer has taken some of it.
    queues_.set_on_room([this] { event_wake_.signal(); });
    try {
        event_thread_ = std::thread(&Network::network_event_thread, this);
        send_thread_ = std::thread(&Network::send_thread, this);
    } catch (const std::system_error& e) {
        qv::console_printf("network: cannot start a thread: %s\n", e.what());
        stop();
        return false;
    }
    return true;
}

bool Network::stop() {
    running_.store(false);
    event_wake_.signal();
    send_wake_.signal();
    if (event_thread_.joinable()) event_thread_.join();
    if (send_thread_.joinable()) send_thread_.join();
    queues_.set_on_room(nullptr);
    {
        std::lock_guard<std::mutex> g(table_lock_);
        event_thread_active_ = false;
        close_requests_.clear();
        socket_table_reset_locked();
    }
    close_refused(0, true);
    close_listener();
    pending_events_.clear();
    release_backlogs();
    release_send_queue();
    queues_.clear_all();
    return true;
}

void Network::set_pause(bool on) {
    {
        std::lock_guard<std::mutex> g(pause_lock_);
        pause_acks_.store(0);
        pause_.store(on);
    }
    event_wake_.signal();
    send_wake_.signal();
}

void Network::idle_while_paused(uint8_t ack_bit) {
    qv::sleep_ms(PAUSE_SLEEP_MS);
    std::lock_guard<std::mutex> g(pause_lock_);
    if (pause_.load()) pause_acks_.fetch_or(ack_bit);
}

void Network::set_send_limits(size_t backlog_bytes, uint32_t stall_ms) {
    backlog_limit_.store(backlog_bytes);
    stall_limit_ms_.store(stall_ms);
}

// ---- event thread --------------------------------------------------------------------

void Network::post_event(uint32_t type, uint32_t conn) { pending_events_.push_back({type, conn}); }

void Network::flush_events() {
    while (!pending_events_.empty()) {
        const Event e = pending_events_.front();
        if (!queue_connection_event(queues_, e.type, e.conn)) return;  // retried next turn
        pending_events_.pop_front();
    }
}

bool Network::event_pending_for(uint32_t conn) const {
    return std::any_of(pending_events_.begin(), pending_events_.end(), [conn](const Event& e) { return e.conn == conn; });
}

void Network::run_close_requests() {
    std::vector<Close_request> requests;
    {
        std::lock_guard<std::mutex> g(table_lock_);
        if (close_requests_.empty()) return;
        requests.swap(close_requests_);
    }
    for (const Close_request& r : requests) {
        int closed_at;
        {
            std::lock_guard<std::mutex> g(table_lock_);
            closed_at = close_connection_locked(r.id);
        }
        if (closed_at >= 0 && r.report) post_event(PACKET_TYPE_DISCONNECT, r.id);
    }
}

void Network::announce_new_connections() {
    uint32_t ids[SOCKET_TABLE_SIZE];
    int n = 0;
    {
        std::lock_guard<std::mutex> g(table_lock_);
        for (int i = 0; i < count_; ++i) {
            Connection& c = table_[static_cast<size_t>(i)];
            if (c.announce) {
                c.announce = false;
                ids[n++] = c.id;
            }
        }
    }
    for (int i = 0; i < n; ++i) post_event(PACKET_TYPE_CONNECT, ids[i]);
}

void Network::refill_receive_blocks() {
    std::lock_guard<std::mutex> g(table_lock_);
    for (int i = 0; i < count_; ++i) {
        Connection& c = table_[static_cast<size_t>(i)];
        if (!c.receiving) c.receiving = alloc_packet();
    }
}

bool Network::deliver(PacketData* block, bool admitted) {
    const uint32_t type = packet_type(*block);
    const uint64_t now = qv::monotonic_ms();
    if (packet_type_is_local(type)) {
        // Only this thread reports connections made and lost; one read from a socket
        // would reset or end what the consumer keeps about a connection.
        if (forged_lines_.allow(now)) qv::console_printf("connection event type=%x from sock=%x\n", type, block->socket);
        release_packet(block);
        return false;
    }
    if (type == PACKET_TYPE_SERVER_COMPRESSED) {
        if (refuse_batches_) {
            if (forged_lines_.allow(now)) qv::console_printf("batch from client sock=%x\n", block->socket);
            release_packet(block);
            return false;
        }
        if (batch_sink_) {
            batch_sink_(block);
            return true;
        }
    }
    if (!admitted && !types_before_admission_.empty() &&
        (packet_channel(*block) != 0 ||
         std::find(types_before_admission_.begin(), types_before_admission_.end(), type) == types_before_admission_.end())) {
        // Not what a connection says before it joins: nobody takes it from a stranger.
        dropped_before_admission_.fetch_add(1, std::memory_order_relaxed);
        ++dropped_unsaid_;
        release_packet(block);
        return true;
    }
    queues_.push(packet_channel(*block), block);
    return true;
}

bool Network::receive_packet(uint32_t conn) {
    PacketData* done = nullptr;
    bool no_block = false;
    bool admitted = false;
    Receive_step step;
    {
        std::lock_guard<std::mutex> g(table_lock_);
        const int i = find_locked(conn);
        if (i < 0) return true;
        Connection& c = table_[static_cast<size_t>(i)];
        if (!c.receiving) return true;
        step = receive_step(*c.receiving, conn, read_socket, &c.fd);
        if (c.receiving->wire_size > 0) c.heard = true;
        if (step == Receive_step::message) {
            done = c.receiving;
            admitted = c.admitted;
            received_bytes_.fetch_add(done->wire_size, std::memory_order_relaxed);
            // No block now: this connection is not read until the pool has one again,
            // so its bytes wait in the socket and the connection stays.
            c.receiving = alloc_packet();
            no_block = c.receiving == nullptr;
        }
    }
    if (no_block && no_block_line_.allow(qv::monotonic_ms())) qv::console_write("pp==0\n");
    if (done && !deliver(done, admitted)) return false;
    return !receive_step_ends_connection(step);
}

void Network::connection_lost(uint32_t conn) {
    int closed_at;
    {
        std::lock_guard<std::mutex> g(table_lock_);
        closed_at = close_connection_locked(conn);
    }
    if (closed_at < 0) return;
    // One line per lost connection for a burst of them, then a few a second and a count.
    const uint64_t now = qv::monotonic_ms();
    if (lost_lines_.allow(now)) qv::console_printf("%d DISC\n", closed_at);
    report_event_lines(now);
    post_event(PACKET_TYPE_DISCONNECT, conn);
    flush_events();
}

void Network::report_event_lines(uint64_t now) {
    report_broken_lines(now);
    if (const uint64_t unsaid = lost_lines_.take_unsaid(now))
        qv::console_printf("%llu lost connections not shown\n", static_cast<unsigned long long>(unsaid));
    if (const uint64_t unsaid = forged_lines_.take_unsaid(now))
        qv::console_printf("%llu connection events and batches sent by peers not shown\n",
                           static_cast<unsigned long long>(unsaid));
    if (dropped_unsaid_ != 0 && dropped_line_.allow(now)) {
        qv::console_printf("%llu messages from connections that have not joined dropped\n",
                           static_cast<unsigned long long>(dropped_unsaid_));
        dropped_unsaid_ = 0;
    }
    if (displaced_unsaid_ != 0 && displaced_line_.allow(now)) {
        qv::console_printf("%llu connections still to say hello closed to make room for newcomers\n",
                           static_cast<unsigned long long>(displaced_unsaid_));
        displaced_unsaid_ = 0;
    }
}

void Network::handle_ready(uint32_t conn, uint16_t got, bool connecting) {
    if (connecting) {
        int err;
        {
            std::lock_guard<std::mutex> g(table_lock_);
            const int i = find_locked(conn);
            if (i < 0) return;
            Connection& c = table_[static_cast<size_t>(i)];
            err = qv::socket_pending_error(c.fd);
            c.link = Link::connected;
        }
        // The connect's outcome is reported as a connection either way; one that did
        // not happen (refused, unreachable) is lost at once, so the consumer learns it
        // in the same turn instead of waiting for an answer that cannot come.
        post_event(PACKET_TYPE_CONNECT, conn);
        if (err != 0) {
            connection_lost(conn);
        } else {
            flush_events();
        }
        return;
    }
    if (got & qv::POLL_READ) {
        // Read first: data that came before the end of stream is queued before
        // PACKET_TYPE_DISCONNECT; the end itself shows as a read of nothing.
        // A broken frame has said what was wrong with it; an orderly end says nothing.
        if (!receive_packet(conn)) connection_lost(conn);
        return;
    }
    if (got & (qv::POLL_ERROR | qv::POLL_HANGUP | qv::POLL_INVALID)) connection_lost(conn);
}

void Network::network_event_thread() {
    // items[0] is the wake-up event, items[1] the listener when it is polled this
    // turn, then the connections from items[base] on.
    std::array<qv::Poll_item, SOCKET_TABLE_SIZE + 2> items;
    std::array<uint32_t, SOCKET_TABLE_SIZE> ids{};
    std::array<bool, SOCKET_TABLE_SIZE> connecting{};
    while (running_.load()) {
        if (pause_.load()) {
            idle_while_paused(PAUSE_ACK_EVENT);
            continue;
        }
        run_close_requests();
        announce_new_connections();
        flush_events();
        refill_receive_blocks();
        const uint64_t now = qv::monotonic_ms();
        close_refused(now, false);
        report_event_lines(now);

        bool retry = !pending_events_.empty();
        size_t n = 0;
        items[0] = qv::Poll_item{event_wake_.fd(), qv::POLL_READ, 0};
        const bool listening = listener_ != qv::NO_SOCKET;
        const bool accepting = listening && now >= accept_resume_ms_;
        const size_t base = accepting ? 2 : 1;
        if (accepting) items[1] = qv::Poll_item{listener_, qv::POLL_READ, 0};
        // Connections with their share of channel 0, or of the frame channels, waiting
        // are not read this turn.
        const std::vector<uint32_t> held_back = queues_.held_back_connections();
        // Connections not yet admitted (as the last turn found them): one message each
        // waiting on channel 0, and PENDING_QUEUED_MAX in all, before they are not read.
        std::vector<uint32_t> pending_busy;
        size_t pending_queued = 0;
        for (uint32_t id : pending_ids_) {
            const size_t queued = queues_.system_blocks_of(id);
            if (queued == 0) continue;
            pending_busy.push_back(id);
            pending_queued += queued;
        }
        pending_ids_.clear();
        {
            std::lock_guard<std::mutex> g(table_lock_);
            // A client whose only connection has closed has nothing left to wait on;
            // a server waits for clients as long as it runs.
            if (count_ == 0 && !retry && !listening) break;
            for (int i = 0; i < count_; ++i, ++n) {
                const Connection& c = table_[static_cast<size_t>(i)];
                qv::Poll_item& item = items[n + base];
                item = qv::Poll_item{};
                ids[n] = c.id;
                connecting[n] = c.link == Link::connecting;
                const bool stranger = !c.admitted && !types_before_admission_.empty();
                if (stranger) pending_ids_.push_back(c.id);
                const bool stranger_waits =
                    stranger && (pending_queued >= PENDING_QUEUED_MAX ||
                                 std::find(pending_busy.begin(), pending_busy.end(), c.id) != pending_busy.end());
                if (connecting[n]) {
                    item.fd = c.fd;
                    item.want = qv::POLL_WRITE;
                } else if (c.receiving && !event_pending_for(c.id) && !stranger_waits &&
                           std::find(held_back.begin(), held_back.end(), c.id) == held_back.end()) {
                    item.fd = c.fd;
                    item.want = qv::POLL_READ;
                } else {
                    retry = true;  // no block yet, its connection event still waits, or held back
                }
            }
        }
        int wait = retry ? RETRY_MS : WAIT_MS;
        if (!refused_.empty()) wait = std::min<int>(wait, static_cast<int>(std::max<uint64_t>(refused_.front().close_at, now + 1) - now));
        if (listening && !accepting) wait = std::min<int>(wait, static_cast<int>(accept_resume_ms_ - now));
        const int ready = qv::poll_wait(items.data(), n + base, wait);
        if (ready < 0) break;
        if (items[0].got) event_wake_.drain();
        if (ready == 0 || !running_.load() || pause_.load()) continue;
        // Every ready connection gets one read per turn, from a rotating start, so a
        // busy connection cannot keep the others waiting. The reads come before the
        // newcomers: a connection whose bytes have come shows it before anyone's place
        // is taken.
        const size_t start = n ? turn_++ % n : 0;
        for (size_t k = 0; k < n; ++k) {
            const size_t j = (start + k) % n;
            if (items[j + base].fd < 0 || items[j + base].got == 0) continue;
            handle_ready(ids[j], items[j + base].got, connecting[j]);
        }
        if (accepting && items[1].got) accept_clients(qv::monotonic_ms());
    }
    qv::console_write("thread end\n");
    std::vector<Close_request> requests;
    {
        std::lock_guard<std::mutex> g(table_lock_);
        event_thread_active_ = false;
        requests.swap(close_requests_);
        for (const Close_request& r : requests) close_connection_locked(r.id);
    }
}

void Network::accept_clients(uint64_t now) {
    for (int k = 0; k < ACCEPTS_PER_TURN; ++k) {
        int err = 0;
        qv::Socket s = qv::tcp_accept(listener_, err);
        if (s == qv::NO_SOCKET) {
            switch (qv::accept_failure_kind(err)) {
            case qv::Accept_failure::none_pending: return;
            case qv::Accept_failure::out_of_resources:
                // The newcomer stays pending and the listener readable: rest instead of
                // spinning on it, and take it when a descriptor is free again.
                accept_resume_ms_ = now + ACCEPT_REST_MS;
                [[fallthrough]];
            case qv::Accept_failure::other:
                if (accept_line_.allow(now)) qv::console_printf("accept error %d\n", err);
                return;
            }
        }
        if (accepted_send_buffer_ > 0) qv::socket_set_buffer_sizes(s, 0, accepted_send_buffer_);
        uint32_t displaced = 0;
        bool displaced_announced = false, for_address = false;
        if (admit(s, client_limit_, &displaced, &displaced_announced, &for_address) != 0) {
            event_wake_.signal();  // announced on the next turn, with its receive block
        } else {
            refuse(s, now, for_address);
        }
        if (displaced != 0) {
            // The consumer forgets it as a lost connection; one line a second counts them.
            if (displaced_announced) post_event(PACKET_TYPE_DISCONNECT, displaced);
            ++displaced_unsaid_;
            report_event_lines(now);
        }
    }
}

void Network::refuse(qv::Socket s, uint64_t now, bool for_address) {
    // A new connection's empty socket buffer takes the whole text at once; nothing is
    // waited for. The newcomer reads it, then the end of the stream at the close.
    for_address = for_address && !address_refusal_wire_.empty();
    if (for_address) refused_for_address_total_.fetch_add(1);  // counted before the newcomer can read it
    const std::vector<uint8_t>& wire = for_address ? address_refusal_wire_ : refusal_wire_;
    if (!wire.empty()) qv::socket_send(s, wire.data(), wire.size());
    // One line a second at most: a host that keeps connecting to a full room would
    // repeat it at line rate. The line after a quiet spell counts the unsaid ones.
    ++refusals_unsaid_;
    if (refusal_line_.allow(now)) {
        if (refusals_unsaid_ > 1)
            qv::console_printf("%llu newcomers refused since the last line\n",
                               static_cast<unsigned long long>(refusals_unsaid_ - 1));
        std::string line = for_address ? address_refusal_text_ : refusal_text_;
        std::replace(line.begin(), line.end(), '\n', ' ');  // one console line
        qv::console_write_cp932(line + "\n");
        refusals_unsaid_ = 0;
    }
    refused_total_.fetch_add(1);
    if (refused_.size() >= REFUSED_WAITING_MAX) {
        const uint64_t oldest_at = refused_.front().close_at;
        close_refused(oldest_at, false);
    }
    refused_.push_back({s, now + refusal_close_ms_.load()});
}

void Network::close_refused(uint64_t now, bool all) {
    while (!refused_.empty() && (all || refused_.front().close_at <= now)) {
        const qv::Socket s = refused_.front().fd;
        refused_.pop_front();
        // Whatever the newcomer sent is read away first, so the close ends its stream
        // in order instead of resetting it (a reset could discard the text unread).
        uint8_t sink[2048];
        for (int i = 0; i < 32; ++i) {
            if (qv::socket_recv(s, sink, sizeof sink).kind != qv::Io_result::data) break;
        }
        qv::socket_shutdown_send(s);
        qv::socket_close(s);
    }
}

// ---- send ----------------------------------------------------------------------------

namespace {

bool sendable(const PacketData& block) {
    return block.wire_size >= PACKET_HEADER_SIZE + PACKET_TAIL_SIZE && block.wire_size <= PACKET_MAX_WIRE;
}

} // namespace

bool Network::send_packet(uint32_t conn, const PacketData& block) { return send_packet_to(&conn, 1, block); }

bool Network::send_packet_to(const uint32_t* conns, size_t count, const PacketData& block) {
    if (!sendable(block)) {
        if (count == 1)
            qv::console_printf("send_packet: bad wire size %u sock=%x\n", block.wire_size, conns[0]);
        else
            qv::console_printf("send_packet: bad wire size %u\n", block.wire_size);
        return false;
    }
    if (count == 0) return true;
    const Wire bytes = std::make_shared<const std::vector<uint8_t>>(block.wire, block.wire + block.wire_size);
    {
        std::lock_guard<std::mutex> g(send_lock_);
        for (size_t i = 0; i < count; ++i) send_queue_.push_back({conns[i], bytes});
    }
    send_wake_.signal();
    return true;
}

void Network::take_send_queue(uint64_t now) {
    {
        std::lock_guard<std::mutex> g(send_lock_);
        if (send_queue_.empty()) return;
        taken_.swap(send_queue_);
    }
    for (Send_entry& e : taken_) {
        Backlog& b = backlogs_[e.conn];
        b.bytes += e.bytes->size();
        b.messages.push_back({std::move(e.bytes), now});
    }
    taken_.clear();
}

Network::Write_outcome Network::write_backlog(uint32_t conn, Backlog& b, qv::Socket& fd, uint64_t now) {
    std::lock_guard<std::mutex> g(table_lock_);
    const int i = find_locked(conn);
    if (i < 0 || table_[static_cast<size_t>(i)].closing) return Write_outcome::gone;
    const Connection& c = table_[static_cast<size_t>(i)];
    if (c.link == Link::connecting) {
        // The time a connect takes is not the peer's stall.
        for (Queued& q : b.messages) q.since_ms = now;
        return Write_outcome::waiting;
    }
    fd = c.fd;
    while (!b.messages.empty()) {
        const std::vector<uint8_t>& m = *b.messages.front().bytes;
        qv::Io_result r = qv::socket_send(c.fd, m.data() + b.offset, m.size() - b.offset);
        if (r.kind == qv::Io_result::would_block) return Write_outcome::blocked;
        if (r.kind != qv::Io_result::data) return Write_outcome::gone;  // the event thread sees the close
        b.offset += static_cast<uint32_t>(r.bytes);
        b.bytes -= static_cast<size_t>(r.bytes);
        if (b.offset == m.size()) {
            b.messages.pop_front();
            b.offset = 0;
        }
    }
    return Write_outcome::emptied;
}

bool Network::overdue(const Backlog& b, uint64_t now) const {
    if (b.bytes > backlog_limit_.load()) return true;
    return !b.messages.empty() && now - b.messages.front().since_ms > stall_limit_ms_.load();
}

void Network::give_up(uint32_t conn, Backlog& b) {
    qv::console_printf("あきらめ sock=%x\n", conn);
    b.messages.clear();
    b.bytes = 0;
    const bool handled = give_up_handler_ && give_up_handler_(conn);
    request_close(conn, !handled);
}

void Network::send_thread() {
    std::vector<uint32_t> order;
    std::array<qv::Poll_item, SOCKET_TABLE_SIZE + 1> items;
    bool was_paused = false;
    while (running_.load()) {
        if (pause_.load()) {
            idle_while_paused(PAUSE_ACK_SEND);
            was_paused = true;
            continue;
        }
        const uint64_t now = qv::monotonic_ms();
        if (was_paused) {
            // A pause is nobody's stall.
            for (auto& [conn, b] : backlogs_)
                for (Queued& q : b.messages) q.since_ms = now;
            was_paused = false;
        }
        take_send_queue(now);

        // Every peer with a backlog is written as far as its socket takes it, from a
        // rotating start; a peer whose socket is full waits for room without holding
        // up the others.
        order.clear();
        for (const auto& [conn, b] : backlogs_) order.push_back(conn);
        if (!order.empty()) std::rotate(order.begin(), order.begin() + (send_turn_++ % order.size()), order.end());
        size_t n = 1;
        bool waiting = false;
        items[0] = qv::Poll_item{send_wake_.fd(), qv::POLL_READ, 0};
        for (uint32_t conn : order) {
            auto it = backlogs_.find(conn);
            Backlog& b = it->second;
            qv::Socket fd = qv::NO_SOCKET;
            const Write_outcome w = write_backlog(conn, b, fd, now);
            if (w == Write_outcome::emptied || w == Write_outcome::gone) {
                backlogs_.erase(it);
                continue;
            }
            if (overdue(b, now)) {
                give_up(conn, b);
                backlogs_.erase(it);
                continue;
            }
            waiting = true;
            if (w == Write_outcome::blocked && n < items.size()) items[n++] = qv::Poll_item{fd, qv::POLL_WRITE, 0};
        }
        const int ready = qv::poll_wait(items.data(), n, waiting ? BACKLOG_CHECK_MS : WAIT_MS);
        if (ready < 0) qv::sleep_ms(RETRY_MS);
        if (items[0].got) send_wake_.drain();
    }
}

void Network::release_backlogs() { backlogs_.clear(); }

void Network::release_send_queue() {
    std::lock_guard<std::mutex> g(send_lock_);
    send_queue_.clear();
}

Network& network() {
    static Network instance;
    return instance;
}
