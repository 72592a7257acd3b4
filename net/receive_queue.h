#pragma once
// The receive queues: one FIFO of received blocks per channel, from the network
// event thread (the only producer) to the consumer that polls them (the client's
// scene update, the server's tick). Consumers poll; a consumer with nothing else to
// do between polls (the server's loop) may wait for the next arrival, bounded.
//
// A channel exists only while it holds messages: emptying it by pop or clear
// removes it, so frame channels that come and go leave nothing behind. The owner
// may also bound the channels it accepts (channel 0 and a window of frames): a
// message on any other channel is released on arrival, so channels nobody drains
// cannot hold the pool.
//
// Lock order: the queue lock, then the pool lock (releasing blocks takes it inside).
#include "net/packet.h"
#include "net/rate_line.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class Receive_queues {
public:
    Receive_queues() = default;
    ~Receive_queues();
    Receive_queues(const Receive_queues&) = delete;
    Receive_queues& operator=(const Receive_queues&) = delete;

    // Append a block to its channel. The queues take the block in every case: on a
    // channel outside the accepted window it is released at once (with a line at
    // most once a second) and the result is false.
    bool push(uint32_t channel, PacketData* block);
    // The oldest block of the channel, null when it has none; the caller releases it.
    PacketData* pop(uint32_t channel);
    bool empty(uint32_t channel) const;
    // Release every block of the channel and remove the channel.
    void clear(uint32_t channel);
    // The same for every channel except channel 0.
    void clear_frames();
    // The same for the frame channels 1 .. first - 1 (frames already past).
    void clear_frames_below(uint32_t first);
    // The same for every channel.
    void clear_all();

    // Accept only channel 0 and the channels first .. first + count - 1 from now on;
    // blocks already queued stay.
    void accept_window(uint32_t first, uint32_t count);
    // Accept every channel (the default).
    void accept_every_channel();
    // At most `limit` blocks of one connection waiting on the frame channels (every
    // channel but 0) at a time; a block beyond is refused on arrival like one outside
    // the window. 0 (the default): no limit. A peer that floods a frame channel ahead
    // of the one being taken cannot hold the pool's blocks that way.
    void limit_frame_blocks_per_connection(size_t limit);
    // Blocks of a connection waiting on the frame channels.
    size_t frame_blocks_of(uint32_t socket) const;
    // At most `limit` blocks of one connection waiting on channel 0 before its reader
    // holds back: channel 0 takes every block pushed, but the transport does not read a
    // connection listed by held_back_connections() until the consumer has taken some
    // (its bytes wait in its socket, nothing is lost). 0 (the default): no limit. A peer
    // that floods channel 0 faster than the consumer takes it cannot fill the pool.
    // Connection events (PACKET_TYPE_CONNECT, PACKET_TYPE_DISCONNECT) are not counted:
    // the transport makes them, one each, whatever the peer does.
    void limit_system_blocks_per_connection(size_t limit);
    // The same hold-back for the frame channels: at `limit` blocks of one connection
    // waiting on them its reader holds back until the consumer has taken some; nothing
    // is refused for it. 0 (the default): no hold. A client far behind the frames that
    // came (a watcher whose network threads paused while its match loaded) takes them
    // all, as fast as it keeps them, without the pool running dry.
    void hold_frame_blocks_per_connection(size_t limit);
    // Beyond that hold, up to `bytes` of one connection's frame messages are kept
    // outside the pool (copies of their wire bytes, each back in a block when it is
    // popped) before its reader holds back: a client that cannot take its frames for a
    // while (loading its match) still takes them off its socket, so its server never
    // gives it up, within the memory the frames of a whole match need. 0 (the
    // default): nothing is kept, the reader holds back at the hold.
    void keep_frame_bytes_per_connection(size_t bytes);
    // Wire bytes of a connection's frame messages kept outside the pool.
    size_t kept_frame_bytes_of(uint32_t socket) const;
    // The connections at either hold-back limit.
    std::vector<uint32_t> held_back_connections() const;
    // Called (under the queue lock: it must take no lock) when a connection at that
    // limit gets room again, so its reader resumes at once. Empty: nobody is told.
    void set_on_room(std::function<void()> on_room);
    // Messages of a connection waiting on channel 0 (its connection events not counted).
    size_t system_blocks_of(uint32_t socket) const;

    // Blocks taken into a channel since the start: a consumer notes it before a poll.
    uint64_t arrivals() const;
    // Wait until a block arrives after the count `seen` was noted, or `timeout_ms`
    // passes; true when one arrived. Lets a polling loop answer at once instead of
    // sleeping through its interval.
    bool wait_for_arrival(uint64_t seen, uint32_t timeout_ms) const;

    size_t channel_count() const;
    size_t size(uint32_t channel) const;
    // Blocks refused for their channel since the start.
    uint64_t refused() const;

private:
    // A queued message: a pool block, or (a frame message beyond the hold) a copy of
    // its wire bytes.
    struct Entry {
        PacketData* block = nullptr;
        std::unique_ptr<std::vector<uint8_t>> kept;
        uint32_t socket = 0;
        bool counted = true;  // in its connection's count (a connection event is not)
    };
    bool accepted(uint32_t channel) const;
    void release_channel(uint32_t channel, std::deque<Entry>& fifo);
    // A message leaves a channel: its connection's count of that kind goes down.
    void left(uint32_t channel, const Entry& entry);
    bool frame_held_back(uint32_t socket) const;

    mutable std::mutex lock_;
    mutable std::condition_variable arrived_;
    uint64_t arrivals_ = 0;
    std::map<uint32_t, std::deque<Entry>> channels_;
    bool windowed_ = false;
    uint32_t window_first_ = 0;
    uint32_t window_count_ = 0;
    uint64_t refused_ = 0;
    Rate_limited_line refused_line_;
    size_t frame_limit_ = 0;
    std::map<uint32_t, size_t> frame_held_;   // by connection: blocks on frame channels
    size_t system_limit_ = 0;
    size_t frame_hold_ = 0;
    size_t keep_limit_ = 0;
    std::map<uint32_t, size_t> kept_bytes_;   // by connection: wire bytes kept outside the pool
    std::function<void()> on_room_;
    std::map<uint32_t, size_t> system_held_;  // by connection: blocks on channel 0
};

// The process's receive queues, and the operations on them by their usual names.
Receive_queues& receive_queues();
inline bool receive_queue_push(uint32_t channel, PacketData* block) { return receive_queues().push(channel, block); }
inline PacketData* receive_queue_pop(uint32_t channel) { return receive_queues().pop(channel); }
inline bool receive_queue_empty(uint32_t channel) { return receive_queues().empty(channel); }
inline void receive_queue_clear(uint32_t channel) { receive_queues().clear(channel); }
inline void receive_queues_clear_frames() { receive_queues().clear_frames(); }
inline void receive_queues_clear_all() { receive_queues().clear_all(); }
