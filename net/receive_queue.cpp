/*
 * Keeps received messages in one deque per channel, with counts per connection beside them that
 * decide when a message is refused, copied out of the pool or made a reason to stop reading its
 * connection. push() raises the counts; pop() and the clears lower them through left(), which also
 * calls on_room_ when a connection drops back under a limit. One mutex guards all of it, and the
 * private helpers expect it to be held already. No deque stays empty in the map once the lock is
 * released, so finding a channel's key proves it has a message.
 */
#include "net/receive_queue.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "net/packet_pool.h"
#include "net/packet_types.h"
#include "platform/os/clock.h"
#include "platform/os/console.h"

// Emptying the queues can still call on_room_, so whatever the callback refers to must live until
// this has run.
Receive_queues::~Receive_queues() { clear_all(); }

bool Receive_queues::accepted(uint32_t channel) const {
    // The subtraction is unsigned, so one comparison tests both ends. With first 100 and count 8,
    // channel 107 gives 7 and passes, 108 gives 8 and fails, and 99 wraps to 4294967295 and fails.
    return !windowed_ || channel == 0 || channel - window_first_ < window_count_;
}

bool Receive_queues::frame_held_back(uint32_t socket) const {
    if (frame_hold_ == 0) return false;
    const auto held = frame_held_.find(socket);
    if (held == frame_held_.end() || held->second < frame_hold_) return false;
    // Reaching the hold is enough when nothing may be kept; otherwise the reader goes on until the
    // kept bytes reach their limit too.
    if (keep_limit_ == 0) return true;
    const auto kept = kept_bytes_.find(socket);
    return kept != kept_bytes_.end() && kept->second >= keep_limit_;
}

// Call it once per entry, before the entry is destroyed, since it reads the socket, the kept size
// and the counted flag. Entries that drop to zero are erased, so the maps hold no connections that
// have nothing waiting.
void Receive_queues::left(uint32_t channel, const Entry& entry) {
    const uint32_t socket = entry.socket;
    if (channel == 0) {
        if (!entry.counted) return;
        auto it = system_held_.find(socket);
        if (it == system_held_.end()) return;
        // A connection held back at its limit has room again as its count drops below it.
        if (system_limit_ != 0 && it->second == system_limit_ && on_room_) on_room_();
        if (--it->second == 0) system_held_.erase(it);
        return;
    }
    // Taken before the counts change: on_room_ is due only when this one message moves the
    // connection from held back to not held back.
    const bool was_held_back = frame_held_back(socket);
    if (entry.kept) {
        auto it = kept_bytes_.find(socket);
        if (it == kept_bytes_.end()) return;
        it->second -= std::min(it->second, entry.kept->size());
        if (it->second == 0) kept_bytes_.erase(it);
    } else {
        auto it = frame_held_.find(socket);
        if (it == frame_held_.end()) return;
        if (--it->second == 0) frame_held_.erase(it);
    }
    if (was_held_back && !frame_held_back(socket) && on_room_) on_room_();
}

// Leaves the deque empty but still in the map. The caller must erase the channel before unlocking,
// because pop() takes front() without checking.
void Receive_queues::release_channel(uint32_t channel, std::deque<Entry>& fifo) {
    for (Entry& e : fifo) {
        left(channel, e);
        release_packet(e.block);
    }
    fifo.clear();
}

bool Receive_queues::push(uint32_t channel, PacketData* block) {
    if (!block) return false;
    // Copied now because the block may be released before the drop line is printed, which happens
    // after the lock is let go.
    uint32_t sock = block->socket;
    bool say = false;
    bool in_window = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Indexing the map creates a zero count for a connection not seen before; both ways out
        // below erase it again.
        const bool within_limit = channel == 0 || frame_limit_ == 0 || frame_held_[sock] < frame_limit_;
        in_window = accepted(channel);
        if (in_window && within_limit) {
            Entry e;
            e.socket = sock;
            // With a hold of 4, the fifth waiting message becomes a copy and is not added to
            // frame_held_. The byte limit is not tested here: a message that goes past it is still
            // kept, and only frame_held_back() reacts. Blocks and copies share the deque, so the
            // channel's order holds.
            if (channel != 0 && keep_limit_ != 0 && frame_hold_ != 0 && frame_held_[sock] >= frame_hold_) {
                // Beyond the hold: the wire bytes are kept and the block goes back at once.
                e.kept = std::make_unique<std::vector<uint8_t>>(block->wire, block->wire + block->wire_size);
                kept_bytes_[sock] += block->wire_size;
                release_packet(block);
            } else {
                e.block = block;
                // A connection event is the transport's own report, not something the peer
                // sent: it counts toward no bound of the connection's messages.
                e.counted = channel != 0 || !packet_type_is_local(packet_type(*block));
                if (e.counted) ++(channel == 0 ? system_held_ : frame_held_)[sock];
            }
            if (frame_held_[sock] == 0) frame_held_.erase(sock);
            channels_[channel].push_back(std::move(e));
            ++arrivals_;
            arrived_.notify_all();
            return true;
        }
        if (channel != 0 && frame_held_[sock] == 0) frame_held_.erase(sock);
        ++refused_;
        say = refused_line_.allow(qv::monotonic_ms());
        release_packet(block);
    }
    // A refusal inside the window can only come from the frame limit. Channel 0 passes both tests
    // and is never refused.
    if (say && in_window)
        qv::console_printf("drop channel=%x sock=%x: too many frame messages waiting\n", channel, sock);
    else if (say)
        qv::console_printf("drop channel=%x sock=%x\n", channel, sock);
    return false;
}

uint64_t Receive_queues::arrivals() const {
    std::lock_guard<std::mutex> g(lock_);
    return arrivals_;
}

bool Receive_queues::wait_for_arrival(uint64_t seen, uint32_t timeout_ms) const {
    std::unique_lock<std::mutex> g(lock_);
    // Comparing counts rather than waiting for the signal alone means a block that came between
    // noting `seen` and this call ends the wait at once, and a spurious wake-up does not.
    return arrived_.wait_for(g, std::chrono::milliseconds(timeout_ms), [&] { return arrivals_ != seen; });
}

PacketData* Receive_queues::pop(uint32_t channel) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = channels_.find(channel);
    if (it == channels_.end()) return nullptr;
    Entry& e = it->second.front();
    PacketData* p = e.block;
    if (e.kept) {
        // Back into a block; with none free the message waits for the next pop.
        p = alloc_packet();
        // Returns before any count or the deque is touched, so the message keeps its place. A null
        // result therefore does not prove the channel empty; empty() does.
        if (!p) return nullptr;
        // An empty vector may give a null data pointer, which memcpy must not get even for zero
        // bytes.
        if (!e.kept->empty()) std::memcpy(p->wire, e.kept->data(), e.kept->size());
        p->wire_size = static_cast<uint32_t>(e.kept->size());
        p->socket = e.socket;
    }
    // `e` refers into the deque, so the counts are settled before pop_front() destroys it.
    left(channel, e);
    it->second.pop_front();
    if (it->second.empty()) channels_.erase(it);
    return p;
}

bool Receive_queues::empty(uint32_t channel) const {
    std::lock_guard<std::mutex> g(lock_);
    return channels_.find(channel) == channels_.end();
}

void Receive_queues::clear(uint32_t channel) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = channels_.find(channel);
    if (it == channels_.end()) return;
    release_channel(channel, it->second);
    channels_.erase(it);
}

void Receive_queues::clear_frames() {
    std::lock_guard<std::mutex> g(lock_);
    for (auto it = channels_.begin(); it != channels_.end();) {
        if (it->first == 0) {
            ++it;
            continue;
        }
        release_channel(it->first, it->second);
        it = channels_.erase(it);
    }
}

// The search starts above key 0, so channel 0 is never touched, and a `first` of 0 or 1 clears
// nothing. With 5, channels 1 to 4 go.
void Receive_queues::clear_frames_below(uint32_t first) {
    std::lock_guard<std::mutex> g(lock_);
    // Channels in ascending order: channel 0 first, then the frames from the oldest.
    for (auto it = channels_.upper_bound(0); it != channels_.end() && it->first < first;) {
        release_channel(it->first, it->second);
        it = channels_.erase(it);
    }
}

void Receive_queues::clear_all() {
    std::lock_guard<std::mutex> g(lock_);
    for (auto& [channel, fifo] : channels_) release_channel(channel, fifo);
    channels_.clear();
}

void Receive_queues::accept_window(uint32_t first, uint32_t count) {
    std::lock_guard<std::mutex> g(lock_);
    windowed_ = true;
    window_first_ = first;
    window_count_ = count;
}

void Receive_queues::accept_every_channel() {
    std::lock_guard<std::mutex> g(lock_);
    windowed_ = false;
}

void Receive_queues::limit_frame_blocks_per_connection(size_t limit) {
    std::lock_guard<std::mutex> g(lock_);
    frame_limit_ = limit;
}

size_t Receive_queues::frame_blocks_of(uint32_t socket) const {
    std::lock_guard<std::mutex> g(lock_);
    const auto it = frame_held_.find(socket);
    return it == frame_held_.end() ? 0 : it->second;
}

void Receive_queues::limit_system_blocks_per_connection(size_t limit) {
    std::lock_guard<std::mutex> g(lock_);
    system_limit_ = limit;
}

void Receive_queues::set_on_room(std::function<void()> on_room) {
    std::lock_guard<std::mutex> g(lock_);
    on_room_ = std::move(on_room);
}

void Receive_queues::hold_frame_blocks_per_connection(size_t limit) {
    std::lock_guard<std::mutex> g(lock_);
    frame_hold_ = limit;
}

void Receive_queues::keep_frame_bytes_per_connection(size_t bytes) {
    std::lock_guard<std::mutex> g(lock_);
    // The connections held back under the old limit are noted first, then tested against the new
    // one. One at its hold with 0 bytes kept is held back at limit 0 but freed by any larger
    // limit, and its reader is told here because no message leaves to trigger it.
    std::vector<uint32_t> before;
    for (const auto& [socket, held] : frame_held_)
        if (frame_held_back(socket)) before.push_back(socket);
    keep_limit_ = bytes;
    for (uint32_t socket : before)
        if (!frame_held_back(socket) && on_room_) on_room_();
}

size_t Receive_queues::kept_frame_bytes_of(uint32_t socket) const {
    std::lock_guard<std::mutex> g(lock_);
    const auto it = kept_bytes_.find(socket);
    return it == kept_bytes_.end() ? 0 : it->second;
}

std::vector<uint32_t> Receive_queues::held_back_connections() const {
    std::vector<uint32_t> out;
    std::lock_guard<std::mutex> g(lock_);
    if (system_limit_ != 0)
        for (const auto& [socket, held] : system_held_)
            if (held >= system_limit_) out.push_back(socket);
    // A connection can be at both limits; the search keeps it from being listed twice.
    for (const auto& [socket, held] : frame_held_)
        if (frame_held_back(socket) && std::find(out.begin(), out.end(), socket) == out.end()) out.push_back(socket);
    return out;
}

size_t Receive_queues::system_blocks_of(uint32_t socket) const {
    std::lock_guard<std::mutex> g(lock_);
    const auto it = system_held_.find(socket);
    return it == system_held_.end() ? 0 : it->second;
}

size_t Receive_queues::channel_count() const {
    std::lock_guard<std::mutex> g(lock_);
    return channels_.size();
}

// Counts messages of both forms, so it can exceed the pool blocks the channel holds.
size_t Receive_queues::size(uint32_t channel) const {
    std::lock_guard<std::mutex> g(lock_);
    auto it = channels_.find(channel);
    return it == channels_.end() ? 0 : it->second.size();
}

uint64_t Receive_queues::refused() const {
    std::lock_guard<std::mutex> g(lock_);
    return refused_;
}

Receive_queues& receive_queues() {
    // The pool is made first, so it outlives the queues that hold its blocks at exit.
    packet_pool();
    static Receive_queues queues;
    return queues;
}
