#include "server/connection_guard.h"

#include "platform/os/console.h"
#include "platform/os/socket.h"

#include <algorithm>
#include <string>

namespace {

const char* const TRAFFIC_NAMES[] = {"chat",       "rule",       "ping",         "hello",
                                     "ready",      "selection",  "before hello", "leave",
                                     "error text", "wrong length", "unexpected type"};
static_assert(std::size(TRAFFIC_NAMES) == static_cast<size_t>(Traffic::count));

} // namespace

Connection_guard::Connection_guard(uint32_t hello_timeout_ms) : hello_timeout_ms_(hello_timeout_ms) {}

Traffic_budget Connection_guard::budget(Traffic kind) {
    switch (kind) {
    // A person types a few lines a second at most; a burst covers a pasted few.
    case Traffic::chat: return {10, 5};
    // A rule panel sends one rule per change.
    case Traffic::rule: return {5, 2};
    // The client pings about once a second; a tool or a test may ask more often.
    case Traffic::ping: return {10, 5};
    // A client says hello once; a few retries are plenty.
    case Traffic::hello: return {3, 0.5};
    // A client says it is ready once a match (a test client repeats it every ten
    // seconds until the answer comes); everyone gets every ready message forwarded.
    case Traffic::ready: return {3, 0.5};
    // A selection goes to everyone in the lobby; a person changes it a few times a second.
    case Traffic::select: return {10, 5};
    // A client says it leaves once, just before it closes.
    case Traffic::leave: return {2, 0.2};
    // Nothing a correct client sends: the first few are shown, the rest counted.
    case Traffic::error:
    case Traffic::malformed:
    case Traffic::unexpected: return {3, 0.2};
    case Traffic::unregistered:
    case Traffic::count: break;
    }
    return {0, 0};
}

Connection_guard::Conn& Connection_guard::entry(uint32_t conn, uint64_t now_ms) {
    auto [it, fresh] = conns_.try_emplace(conn);
    if (fresh) {
        for (size_t k = 0; k < static_cast<size_t>(Traffic::count); ++k) {
            const Traffic_budget b = budget(static_cast<Traffic>(k));
            it->second.buckets[k].refill(b.burst, b.per_second, now_ms);
        }
    }
    return it->second;
}

void Connection_guard::connected(uint32_t conn, uint64_t now_ms, uint32_t address) {
    conns_.erase(conn);
    Conn& c = entry(conn, now_ms);
    c.close_at = now_ms + hello_timeout_ms_;
    c.address = address;
    if (address_lines_.size() > JOIN_ADDRESSES_KEPT) {
        std::erase_if(address_lines_, [now_ms](const auto& a) {
            return a.second.full(ADDRESS_LINES_BURST, ADDRESS_LINES_PER_SECOND, now_ms);
        });
    }
    // An address that has used its own lines takes none of the shared ones.
    c.says = address_lines_[address].take(ADDRESS_LINES_BURST, ADDRESS_LINES_PER_SECOND, now_ms) &&
             event_lines_.take(EVENT_LINES_BURST, EVENT_LINES_PER_SECOND, now_ms);
    if (!c.says) ++unsaid_connections_;
}

bool Connection_guard::says(uint32_t conn) const {
    const auto it = conns_.find(conn);
    return it == conns_.end() || it->second.says;
}

void Connection_guard::unsaid(Unsaid what) {
    switch (what) {
    case Unsaid::join: ++unsaid_joins_; break;
    case Unsaid::leave: ++unsaid_leaves_; break;
    }
}

bool Connection_guard::take_join(uint32_t address, uint64_t now_ms) {
    if (address == 0) return true;  // no address known: nothing to count it against
    if (joins_.size() > JOIN_ADDRESSES_KEPT) {
        std::erase_if(joins_, [now_ms](const auto& j) { return j.second.full(JOINS_BURST, JOINS_PER_SECOND, now_ms); });
    }
    Token_bucket& bucket = joins_[address];
    if (bucket.take(JOINS_BURST, JOINS_PER_SECOND, now_ms)) return true;
    Address& a = addresses_[address];
    a.wait_until = std::max(a.wait_until, now_ms + bucket.ms_to_token(JOINS_BURST, JOINS_PER_SECOND, now_ms));
    return false;
}

bool Connection_guard::join_waits(uint32_t conn, uint64_t now_ms) {
    const auto c = conns_.find(conn);
    return !take_join(c == conns_.end() ? 0 : c->second.address, now_ms);
}

void Connection_guard::accepted(uint32_t conn) {
    auto it = conns_.find(conn);
    if (it != conns_.end()) it->second.close_at = 0;
}

void Connection_guard::refused(uint32_t conn, uint64_t now_ms) {
    Conn& c = entry(conn, now_ms);
    const uint64_t at = now_ms + REFUSAL_CLOSE_MS;
    // A refusal never lets a connection stay longer than its hello deadline did.
    if (c.close_at == 0 || at < c.close_at) c.close_at = at;
}

void Connection_guard::gone(uint32_t conn) { conns_.erase(conn); }

bool Connection_guard::address_waits(uint32_t address, uint64_t now_ms) const {
    const auto it = addresses_.find(address);
    return it != addresses_.end() && now_ms < it->second.wait_until;
}

void Connection_guard::forget_old_addresses(uint64_t now_ms) {
    std::erase_if(addresses_, [now_ms](const auto& a) {
        return now_ms >= a.second.wait_until && now_ms - a.second.last_failure_ms >= HELLO_FAILURE_MEMORY_MS;
    });
}

void Connection_guard::hello_failed(uint32_t conn, uint64_t now_ms) {
    forget_old_addresses(now_ms);
    const auto c = conns_.find(conn);
    const uint32_t address = c == conns_.end() ? 0 : c->second.address;
    // A connection gone before its address was learnt is nobody's failure: its refusal
    // reaches no one, and counting it would hold up every other such connection.
    if (address == 0) return;
    Address& a = addresses_[address];
    a.last_failure_ms = now_ms;
    if (++a.failures < HELLO_FAILURES_BEFORE_WAIT) return;
    a.failures = 0;
    a.wait_until = now_ms + HELLO_FAILURE_WAIT_MS;
    qv::console_printf("%d failed hellos from %s: its hellos wait %u ms\n", HELLO_FAILURES_BEFORE_WAIT,
                       qv::ipv4_text(address).c_str(), HELLO_FAILURE_WAIT_MS);
}

bool Connection_guard::hello_waits(uint32_t conn, uint64_t now_ms) const {
    const auto c = conns_.find(conn);
    return address_waits(c == conns_.end() ? 0 : c->second.address, now_ms);
}

void Connection_guard::hold_hello(uint32_t conn, const PacketData& hello, uint64_t now_ms, bool passes) {
    Conn& c = entry(conn, now_ms);
    if (c.held) {
        drop(conn, Traffic::hello, now_ms);
        return;
    }
    c.held = std::make_unique<PacketData>(hello);
    c.held_passes = passes;
    const auto a = addresses_.find(c.address);
    c.held_due = std::max(now_ms, a == addresses_.end() ? now_ms : a->second.wait_until);
    if (c.close_at != 0) c.close_at = std::max(c.close_at, c.held_due + REFUSAL_CLOSE_MS);
}

std::optional<PacketData> Connection_guard::next_due_hello(uint64_t now_ms) {
    for (auto& [conn, c] : conns_) {
        if (!c.held || now_ms < c.held_due) continue;
        // A hello that failed when it came is one more try: not while its address waits
        // again after the tries taken up before it.
        if (!c.held_passes && address_waits(c.address, now_ms)) continue;
        if (!take_join(c.address, now_ms)) {
            c.held_due = addresses_[c.address].wait_until;
            if (c.close_at != 0) c.close_at = std::max(c.close_at, c.held_due + REFUSAL_CLOSE_MS);
            continue;
        }
        std::optional<PacketData> out(*c.held);
        c.held.reset();
        c.released = true;
        return out;
    }
    return std::nullopt;
}

bool Connection_guard::take_released(uint32_t conn) {
    const auto it = conns_.find(conn);
    if (it == conns_.end() || !it->second.released) return false;
    it->second.released = false;
    return true;
}

namespace {

// The kinds whose only work is a console line: their budgets are per address.
constexpr Traffic LINE_KINDS[] = {Traffic::error, Traffic::malformed, Traffic::unexpected};

int line_kind_index(Traffic kind) {
    for (size_t i = 0; i < std::size(LINE_KINDS); ++i)
        if (LINE_KINDS[i] == kind) return static_cast<int>(i);
    return -1;
}

} // namespace

Token_bucket& Connection_guard::bucket_of(Conn& c, Traffic kind, uint64_t now_ms) {
    const int line_kind = line_kind_index(kind);
    // Connections whose address is not known (gone before it was learnt) share one.
    if (line_kind < 0) return c.buckets[static_cast<size_t>(kind)];
    if (line_kinds_.size() > JOIN_ADDRESSES_KEPT) {
        std::erase_if(line_kinds_, [now_ms](const auto& a) {
            for (size_t i = 0; i < std::size(LINE_KINDS); ++i) {
                const Traffic_budget b = budget(LINE_KINDS[i]);
                if (!a.second[i].full(b.burst, b.per_second, now_ms)) return false;
            }
            return true;
        });
    }
    return line_kinds_[c.address][static_cast<size_t>(line_kind)];
}

bool Connection_guard::allow(uint32_t conn, Traffic kind, uint64_t now_ms) {
    const Traffic_budget b = budget(kind);
    if (bucket_of(entry(conn, now_ms), kind, now_ms).take(b.burst, b.per_second, now_ms)) return true;
    drop(conn, kind, now_ms);
    return false;
}

void Connection_guard::drop(uint32_t conn, Traffic kind, uint64_t now_ms) {
    ++dropped_[static_cast<size_t>(kind)];
    last_kind_ = kind;
    last_conn_ = conn;
    report(now_ms);
}

void Connection_guard::report(uint64_t now_ms) {
    report_events(now_ms);
    const uint64_t total = dropped_total();
    if (total == reported_ || !drop_line_.allow(now_ms)) return;
    reported_ = total;
    std::string counts;
    for (size_t k = 0; k < static_cast<size_t>(Traffic::count); ++k) {
        if (dropped_[k] == 0) continue;
        counts += std::string(counts.empty() ? "" : ", ") + TRAFFIC_NAMES[k] + " " + std::to_string(dropped_[k]);
    }
    qv::console_printf("dropped %llu messages so far (%s); last: %s from sock=%x\n",
                       static_cast<unsigned long long>(total), counts.c_str(),
                       TRAFFIC_NAMES[static_cast<size_t>(last_kind_)], last_conn_);
}

void Connection_guard::report_events(uint64_t now_ms) {
    if (unsaid_connections_ + unsaid_joins_ + unsaid_leaves_ == 0 || !event_count_line_.allow(now_ms)) return;
    qv::console_printf("not shown, too many at once: %llu connections, %llu joins, %llu leaves\n",
                       static_cast<unsigned long long>(unsaid_connections_), static_cast<unsigned long long>(unsaid_joins_),
                       static_cast<unsigned long long>(unsaid_leaves_));
    unsaid_connections_ = unsaid_joins_ = unsaid_leaves_ = 0;
}

uint64_t Connection_guard::dropped_total() const {
    uint64_t n = 0;
    for (uint64_t d : dropped_) n += d;
    return n;
}

std::vector<uint32_t> Connection_guard::due_closes(uint64_t now_ms, std::vector<bool>* said) {
    std::vector<uint32_t> out;
    if (said) said->clear();
    for (auto it = conns_.begin(); it != conns_.end();) {
        // A kept hello is taken up at its time before its connection's deadline counts.
        if (it->second.close_at != 0 && now_ms >= it->second.close_at && !it->second.held) {
            out.push_back(it->first);
            if (said) said->push_back(it->second.says);
            it = conns_.erase(it);
        } else {
            ++it;
        }
    }
    return out;
}
