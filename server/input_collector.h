#pragma once
// The server's collector of the human players' inputs for the frame being collected.
// Each human in a match has a slot (0 .. slot count - 1, given at match start); the
// tick stores every input that arrives for the frame and steps the match once each
// slot still in the match holds the input of that frame.
//
// Two threads use it: the main thread (tick, handlers) and the send thread, which
// removes the slot of a client it gives up. Every operation takes the collector's own
// lock for its whole run; it is a leaf lock (nothing else is taken while it is held),
// so a caller may hold the player lock around it.
#include "game/records/input_record.h"

#include <cstdint>
#include <mutex>

class Player_Manager;
struct PacketData;

constexpr int32_t INPUT_SLOT_COUNT = 32;

class INPUT_PACKET_MANAGER {
public:
    // Every slot holds the neutral input; no slot is in use.
    INPUT_PACKET_MANAGER();
    virtual ~INPUT_PACKET_MANAGER() = default;
    INPUT_PACKET_MANAGER(const INPUT_PACKET_MANAGER&) = delete;
    INPUT_PACKET_MANAGER& operator=(const INPUT_PACKET_MANAGER&) = delete;

    // Match start with n humans (clamped to 0 .. 32): slots 0 .. n - 1 active, their
    // last frame 0, their inputs neutral with the action buttons released, camera 1.
    // repeat_limit: the most frames a stored input may ask to be repeated for (the
    // rule's key rate); a larger repeat budget received is stored as this.
    void reset(int32_t n, uint8_t repeat_limit = 0);

    // Store a received input in an active slot below the slot count and note that it
    // is the input of frame. Bytes 0-1, the i32 at 4 and 8, bytes 164-166 and the
    // view extension are taken; the view values at 12 and 16 become 0; buttons 0-7
    // are taken (a negative counter as 0); buttons 8-17 are advanced from the held
    // count received, so a client cannot fake a fresh press every frame; trailer 0xAA.
    // The repeat budget (byte 164) is held to the match's repeat limit; a view float
    // that is not finite is stored as 0 and one beyond +-VIEW_FLOAT_LIMIT as the
    // limit, a view mode (extension byte) above 2 as 0 and a radio phrase above the
    // last one as none. False (nothing stored) for a slot outside the slots in use or
    // removed.
    bool store_input(int32_t slot, const _INPUTDATA_EX& received, int32_t frame);

    // A late input stands in for frame: when the active slot's repeat budget is above
    // 0 its input is advanced one frame (repeat_last_input) and its last frame becomes
    // frame; true. False, nothing changed, when the budget is used up or the slot is
    // not active.
    bool repeat_input(int32_t slot, int32_t frame);

    // The match is over: every slot it used (below the slot count) holds the neutral
    // input again and is inactive; slot count and active human count 0.
    void end_match();

    // True when every slot below the slot count is removed or holds frame's input.
    bool frame_complete(int32_t frame) const;
    // The first active slot below the slot count without frame's input, or -1.
    int32_t first_missing(int32_t frame) const;

    // A player left the match: the slot becomes inactive, the first 168 bytes of its
    // input 0, and the active human count one less. False, with nothing changed, for
    // a slot outside the slots in use or one already removed, so no slot is removed
    // (and counted) twice whichever thread comes second.
    bool remove_slot(int32_t slot);

    // Copies of the state, for the tick and tests. Slots outside 0 .. 31 read as
    // inactive, last frame 0 and the neutral input.
    _INPUTDATA_EX input(int32_t slot) const;
    int32_t last_frame(int32_t slot) const;
    bool active(int32_t slot) const;
    int32_t slot_count() const;
    int32_t active_human_count() const;

private:
    static bool valid(int32_t slot) { return slot >= 0 && slot < INPUT_SLOT_COUNT; }
    bool in_use_locked(int32_t slot) const { return valid(slot) && slot < slot_count_; }

    mutable std::mutex lock_;
    _INPUTDATA_EX inputs_[INPUT_SLOT_COUNT];
    int32_t last_frame_[INPUT_SLOT_COUNT] = {};
    uint8_t active_[INPUT_SLOT_COUNT] = {};
    int32_t slot_count_ = 0;
    int32_t active_humans_ = 0;
    uint8_t repeat_limit_ = 0;
};

// The largest view float (degrees) a stored input keeps; the world wraps and clamps
// the view itself, this only keeps absurd numbers out of its arithmetic.
constexpr float VIEW_FLOAT_LIMIT = 3600.0f;

// The input one frame on, as if its owner had kept every button as it was: the
// repeat budget (byte 164) one less; a held button one frame longer held (released
// 0), a released one one frame longer released (held 0). The lengths of the last hold
// and release, the direction bytes and every other field keep their values.
void repeat_last_input(_INPUTDATA_EX& input);

// What became of one received PACKET_TYPE_CLIENT_INPUT.
enum class Input_verdict : uint8_t {
    stored,
    bad_length,    // its length field is not the input message's
    not_playing,   // the sender is no registered player in the match (watchers, strangers)
    wrong_slot,    // the slot it names is not the sender's own
    slot_removed,  // the sender's slot has left the match
};

// Take a client's input message for the frame of its channel. The slot is the one the
// server gave the sender at match start; the slot number in the message must name it
// and is never used to index anything. Every verdict but stored is counted.
Input_verdict take_client_input(INPUT_PACKET_MANAGER& collector, Player_Manager& registry, const PacketData& message);
uint64_t refused_client_inputs();

// The server's one collector.
INPUT_PACKET_MANAGER& input_packet_manager();
