#pragma once
// What the server keeps about each connection before and beside its registry entry:
// when it must have said a welcome hello by, when a refused one is closed, how much of
// each kind of message it may send, and, per peer address, how many of its hellos
// failed.
//
// - A connection that has no accepted hello within the hello timeout is closed, so idle
//   connections cannot hold the room's places.
// - A connection refused at its hello is closed a moment after its refusal text was
//   queued (time for the text to leave), so a password cannot be tried at line rate.
// - Failed hellos are counted per peer address: after a few, the address's next hellos
//   wait a few seconds before they are considered (they are kept, one per connection,
//   and taken up when the wait is over), so a host cannot guess a password quickly
//   however many connections it opens. A player who has joined is never held up.
// - Each connection has a token bucket per kind of message; what exceeds it is dropped,
//   and one console line at most once a second counts every drop so far. Drops that
//   came after the last line are reported by report() once the second has passed, so
//   the line that ends a burst gives its final count. Every kind a peer can send has a
//   budget, those a correct client never sends (a wrong length, a type the server does
//   not take) too, so the console lines a message makes are a few per sender and then
//   a count.
//
// Main thread only (the tick and its handlers); no lock.
#include "net/packet.h"
#include "net/rate_line.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// unregistered: anything but a hello or a ping before the hello (never allowed);
// leave: PACKET_TYPE_CLIENT_DISCONNECT; error: a text message (PACKET_TYPE_ERROR) sent to
// the server; malformed: a length the message's type never has; unexpected: a type the
// server does not take from a client on channel 0 (its own types, an input, a type the
// protocol does not have).
enum class Traffic : uint8_t {
    chat, rule, ping, hello, ready, select, unregistered, leave, error, malformed, unexpected, count
};

// One kind's budget: a burst of `burst` messages, refilled at `per_second`.
struct Traffic_budget {
    double burst;
    double per_second;
};

class Connection_guard {
public:
    static constexpr uint32_t DEFAULT_HELLO_TIMEOUT_MS = 10000;
    // A refused connection is closed this long after its refusal was queued.
    static constexpr uint32_t REFUSAL_CLOSE_MS = 1000;

    // Failed hellos from one address before its hellos wait, and the wait.
    static constexpr int HELLO_FAILURES_BEFORE_WAIT = 3;
    static constexpr uint32_t HELLO_FAILURE_WAIT_MS = 5000;
    // An address's failures are forgotten this long after its last one.
    static constexpr uint32_t HELLO_FAILURE_MEMORY_MS = 60000;

    explicit Connection_guard(uint32_t hello_timeout_ms = DEFAULT_HELLO_TIMEOUT_MS);

    // A new connection (its PACKET_TYPE_CONNECT) from a peer address (network byte
    // order; 0 unknown): it must be accepted by a hello before now + the hello timeout.
    void connected(uint32_t conn, uint64_t now_ms, uint32_t address = 0);
    // Its hello was accepted: no deadline any more.
    void accepted(uint32_t conn);
    // Its hello was refused: it is closed REFUSAL_CLOSE_MS from now.
    void refused(uint32_t conn, uint64_t now_ms);
    // The connection is gone: everything kept about it is dropped.
    void gone(uint32_t conn);

    // A hello of a connection without a player was refused: one failure of its address.
    // The failure that reaches HELLO_FAILURES_BEFORE_WAIT starts the address's wait (one
    // line says so) and the count starts again.
    void hello_failed(uint32_t conn, uint64_t now_ms);
    // True while hellos from the connection's address wait.
    bool hello_waits(uint32_t conn, uint64_t now_ms) const;
    // Keep the connection's hello until its address's wait is over; its deadline moves
    // past the wait. One per connection: a later one while one is kept is dropped and
    // counted.
    void hold_hello(uint32_t conn, const PacketData& hello, uint64_t now_ms);
    // The next kept hello whose address no longer waits, oldest connection first; it is
    // forgotten here. Empty when there is none.
    std::optional<PacketData> next_due_hello(uint64_t now_ms);

    // True when a message of the kind may be handled now (and takes one token). A
    // refusal is counted and reported (see above).
    bool allow(uint32_t conn, Traffic kind, uint64_t now_ms);
    // Count and report one dropped message without a bucket (a message from a
    // connection that has no player yet, for instance).
    void drop(uint32_t conn, Traffic kind, uint64_t now_ms);
    // The drop line again when drops came since it was last printed and its second has
    // passed (the owner calls it regularly).
    void report(uint64_t now_ms);

    // The connections whose hello deadline or refusal close has come, oldest key first;
    // they are forgotten here (the caller closes them).
    std::vector<uint32_t> due_closes(uint64_t now_ms);

    uint64_t dropped(Traffic kind) const { return dropped_[static_cast<size_t>(kind)]; }
    uint64_t dropped_total() const;
    bool tracked(uint32_t conn) const { return conns_.count(conn) != 0; }
    uint32_t hello_timeout_ms() const { return hello_timeout_ms_; }

    // The budgets of each kind (per connection).
    static Traffic_budget budget(Traffic kind);

private:
    struct Bucket {
        double tokens = 0;
        uint64_t last_ms = 0;
        bool started = false;
    };
    struct Conn {
        uint64_t close_at = 0;  // 0: no deadline (accepted)
        uint32_t address = 0;
        std::unique_ptr<PacketData> held;  // a hello waiting for its address's wait to end
        Bucket buckets[static_cast<size_t>(Traffic::count)];
    };
    struct Address {
        int failures = 0;
        uint64_t last_failure_ms = 0;
        uint64_t wait_until = 0;
    };

    Conn& entry(uint32_t conn, uint64_t now_ms);
    bool address_waits(uint32_t address, uint64_t now_ms) const;
    void forget_old_addresses(uint64_t now_ms);

    uint32_t hello_timeout_ms_;
    std::map<uint32_t, Conn> conns_;
    std::map<uint32_t, Address> addresses_;
    uint64_t dropped_[static_cast<size_t>(Traffic::count)] = {};
    uint64_t reported_ = 0;  // the total the last line gave
    Traffic last_kind_ = Traffic::unregistered;
    uint32_t last_conn_ = 0;
    Rate_limited_line drop_line_;
};
