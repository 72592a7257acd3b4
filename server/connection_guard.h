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
// - Hellos are counted per peer address as well: beyond a burst (a whole room from one
//   host) and then a few a second, an address's next hellos wait as after failed ones,
//   so a host that joins and leaves over and over reaches the players with a few joins
//   and leaves a second, not thousands.
// - The lines of a connection's life (made, hello, id, left, closed) are printed for
//   a burst of connections and then a few a second; the connections past that have
//   none of their lines printed, and one line a second counts them.
// - Each connection has a token bucket per kind of message; what exceeds it is dropped,
//   and one console line at most once a second counts every drop so far. Drops that
//   came after the last line are reported by report() once the second has passed, so
//   the line that ends a burst gives its final count. Every kind a peer can send has a
//   budget, those a correct client never sends (a wrong length, a type the server does
//   not take) too, so the console lines a message makes are a few per sender and then
//   a count. The kinds whose only work is a console line (a text message sent to the
//   server, a wrong length, an unexpected type) have their budget per peer address,
//   shared by all its connections: a host that opens new connections over and over gets
//   no new lines with each.
//
// Main thread only (the tick and its handlers); no lock.
#include "net/packet.h"
#include "net/rate_line.h"

#include <array>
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

    // Hellos of connections without a player, per address: a burst of a whole room,
    // then this many a second; addresses remembered before the full ones are forgotten.
    static constexpr double JOINS_BURST = 12;
    static constexpr double JOINS_PER_SECOND = 2;
    static constexpr size_t JOIN_ADDRESSES_KEPT = 256;
    // Connections whose lines are printed: a burst, then this many a second; and of one
    // address, a few, then one every few seconds, so a few busy hosts cannot spend the
    // lines of everyone else.
    static constexpr double EVENT_LINES_BURST = 24;
    static constexpr double EVENT_LINES_PER_SECOND = 1;
    static constexpr double ADDRESS_LINES_BURST = 4;
    static constexpr double ADDRESS_LINES_PER_SECOND = 0.2;

    explicit Connection_guard(uint32_t hello_timeout_ms = DEFAULT_HELLO_TIMEOUT_MS);

    // A new connection (its PACKET_TYPE_CONNECT) from a peer address (network byte
    // order; 0 unknown): it must be accepted by a hello before now + the hello timeout.
    void connected(uint32_t conn, uint64_t now_ms, uint32_t address = 0);
    // Whether the lines of the connection's life are printed (decided when it was
    // connected; true for a connection the guard does not know).
    bool says(uint32_t conn) const;
    // A join or a leave whose lines were not printed, for the count line.
    enum class Unsaid : uint8_t { join, leave };
    void unsaid(Unsaid what);
    // A hello of a connection without a player from the connection's address: true
    // when the address has used its joins for now; its hellos then wait until the next
    // one is due (hello_waits and hold_hello), as after failed hellos. False takes one
    // (or, for a connection whose address is not known, counts nothing).
    bool join_waits(uint32_t conn, uint64_t now_ms);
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
    // Keep the connection's hello until the end of its address's wait as it stands now
    // (a wait that starts later, after other hellos of the address failed, does not move
    // it); its deadline moves past that end. passes: the hello passed the server's checks
    // when it came. One per connection: a later one while one is kept is dropped and
    // counted.
    void hold_hello(uint32_t conn, const PacketData& hello, uint64_t now_ms, bool passes = false);
    // The next kept hello whose time has come, oldest connection first; it is forgotten
    // here, and the connection's next hello (this one, taken up) does not wait
    // (take_released). Empty when there is none. Taking one up spends one of its
    // address's joins (join_waits); one that did not pass is taken up only while its
    // address is not waiting after failed hellos, so however many an address kept, the
    // failures that start its next wait are all it tries in one: the others wait on for
    // the end of that wait. One that passed is taken up at the end of the wait it met,
    // whatever the failures meanwhile. Without a join left, a kept hello waits for the next.
    std::optional<PacketData> next_due_hello(uint64_t now_ms);
    // True once after next_due_hello gave the connection's kept hello.
    bool take_released(uint32_t conn);

    // True when a message of the kind may be handled now (and takes one token). A
    // refusal is counted and reported (see above).
    bool allow(uint32_t conn, Traffic kind, uint64_t now_ms);
    // Count and report one dropped message without a bucket (a message from a
    // connection that has no player yet, for instance).
    void drop(uint32_t conn, Traffic kind, uint64_t now_ms);
    // The drop line again when drops came since it was last printed and its second has
    // passed, and the count of connections, joins and leaves whose lines were not printed
    // (the owner calls it regularly).
    void report(uint64_t now_ms);

    // The connections whose hello deadline or refusal close has come, oldest key first;
    // they are forgotten here (the caller closes them). said, when given, gets for each
    // whether its lines are printed.
    std::vector<uint32_t> due_closes(uint64_t now_ms, std::vector<bool>* said = nullptr);

    uint64_t dropped(Traffic kind) const { return dropped_[static_cast<size_t>(kind)]; }
    uint64_t dropped_total() const;
    bool tracked(uint32_t conn) const { return conns_.count(conn) != 0; }
    uint32_t hello_timeout_ms() const { return hello_timeout_ms_; }

    // The budgets of each kind (per connection).
    static Traffic_budget budget(Traffic kind);

private:
    struct Conn {
        uint64_t close_at = 0;  // 0: no deadline (accepted)
        uint32_t address = 0;
        bool says = true;       // its lines are printed
        std::unique_ptr<PacketData> held;  // a hello waiting for its address's wait to end
        uint64_t held_due = 0;             // when it is taken up
        bool held_passes = false;          // the kept hello passed the checks when it came
        bool released = false;             // its kept hello was just taken up
        Token_bucket buckets[static_cast<size_t>(Traffic::count)];
    };
    struct Address {
        int failures = 0;
        uint64_t last_failure_ms = 0;
        uint64_t wait_until = 0;
    };

    Conn& entry(uint32_t conn, uint64_t now_ms);
    // The bucket a message of the kind draws on: its address's for the kinds that only
    // make a console line (one for all whose address is not known), else the connection's
    // own.
    Token_bucket& bucket_of(Conn& c, Traffic kind, uint64_t now_ms);
    // Take one of the address's joins; false, with the time of the next as the address's
    // wait, when there is none.
    bool take_join(uint32_t address, uint64_t now_ms);
    bool address_waits(uint32_t address, uint64_t now_ms) const;
    void forget_old_addresses(uint64_t now_ms);
    void report_events(uint64_t now_ms);

    uint32_t hello_timeout_ms_;
    std::map<uint32_t, Conn> conns_;
    std::map<uint32_t, Address> addresses_;
    uint64_t dropped_[static_cast<size_t>(Traffic::count)] = {};
    uint64_t reported_ = 0;  // the total the last line gave
    Traffic last_kind_ = Traffic::unregistered;
    uint32_t last_conn_ = 0;
    Rate_limited_line drop_line_;
    std::map<uint32_t, Token_bucket> joins_;  // per address
    std::map<uint32_t, std::array<Token_bucket, 3>> line_kinds_;  // per address: error, malformed, unexpected
    Token_bucket event_lines_;
    std::map<uint32_t, Token_bucket> address_lines_;
    uint64_t unsaid_connections_ = 0, unsaid_joins_ = 0, unsaid_leaves_ = 0;
    Rate_limited_line event_count_line_;
};
