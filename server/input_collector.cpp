/*
 * Keeps the latest input of each human slot in a match and fills it from client messages.
 * take_client_input checks a message's length, sender and slot number; store_input then bounds the
 * values and notes the frame, repeat_input advances a stored input when no new one came, and
 * first_missing tells which slot a frame still waits for. A match runs from reset through stores
 * and repeats, with remove_slot as players leave, to end_match. The collector's state sits behind
 * lock_; the tally of refused messages is kept apart from it.
 */
#include "server/input_collector.h"

#include "net/messages.h"
#include "net/packet.h"
#include "net/player_manager.h"
#include "net/rate_line.h"
#include "platform/os/clock.h"
#include "platform/os/console.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// The first button whose counters the server derives itself.
constexpr int FIRST_DERIVED_BUTTON = BUTTON_ATTACK1;
// Counters stop here instead of wrapping, as every producer of input records does.
constexpr uint16_t COUNT_MAX = 32767;

uint16_t counter(int16_t v) { return static_cast<uint16_t>(v); }
int16_t to_field(uint16_t v) { return static_cast<int16_t>(v); }
// Sticks at the top (32766 gives 32767, 32767 stays), so the result still fits the signed field; a
// wrap to 0 would turn a long hold into a release.
uint16_t step_up(uint16_t v) { return v < COUNT_MAX ? static_cast<uint16_t>(v + 1) : COUNT_MAX; }

// One derived button: the stored counters s advanced by the held count c received.
void derive_button(_BUTTONSTATE& s, uint16_t c) {
    // The received count is only compared, not copied: a c of 500 on a stored held of 3 gives 4,
    // so a hold grows by one per call.
    uint16_t held = counter(s.frames_held);
    uint16_t released = counter(s.frames_released);
    if (c > 0 && held == 0) {
        // A new press.
        s.hold_length = 0;
        held = 1;
        released = 0;
    } else if (c > 0 && c < held) {
        // The client's count started again: it let go and pressed in between, so one
        // released frame comes before the new press.
        s.release_length = to_field(released);
        // Stored held 5 with c 2 gives held 0, released 1; the next call with c above 0 then takes
        // the new-press branch, one frame later.
        released = 1;
        held = 0;
    } else if (c > 0) {
        held = step_up(held);
        s.release_length = held == 1 ? to_field(released) : 0;
        released = 0;
    } else {
        released = step_up(released);
        // The length is given for the first released frame alone: held 7 gives released 1 and
        // hold_length 7, and the next call without a press gives 2 and 0.
        s.hold_length = released == 1 ? to_field(held) : 0;
        held = 0;
    }
    s.frames_held = to_field(held);
    s.frames_released = to_field(released);
}

int16_t not_negative(int16_t v) { return v < 0 ? 0 : v; }
// The isfinite test is needed because std::clamp hands a NaN back unchanged. 5000 becomes 3600,
// while an infinity becomes 0 and not the limit.
float view_float(float v) { return std::isfinite(v) ? std::clamp(v, -VIEW_FLOAT_LIMIT, VIEW_FLOAT_LIMIT) : 0.0f; }
// The view modes: 0 none, 1 turned by the changes, 2 set to the angles.
constexpr uint8_t VIEW_MODE_LAST = 2;

std::atomic<uint64_t> g_refused_inputs{0};
Rate_limited_line g_refused_line;
std::mutex g_refused_line_lock;

} // namespace

INPUT_PACKET_MANAGER::INPUT_PACKET_MANAGER() {
    for (_INPUTDATA_EX& in : inputs_) in.init();
}

// Touches the slots below n only. Higher ones keep their flags and inputs, and slot_count_ is what
// keeps store, repeat and remove off them. The view extension beside input is left alone too,
// unlike in end_match.
void INPUT_PACKET_MANAGER::reset(int32_t n, uint8_t repeat_limit) {
    if (n < 0) n = 0;
    if (n > INPUT_SLOT_COUNT) n = INPUT_SLOT_COUNT;
    std::lock_guard<std::mutex> g(lock_);
    repeat_limit_ = repeat_limit;
    slot_count_ = n;
    active_humans_ = n;
    for (int32_t i = 0; i < n; ++i) {
        last_frame_[i] = 0;
        active_[i] = 1;
        _INPUTDATA& in = inputs_[i].input;
        in.release_buttons();  // bytes 0-19 (with the four i32) cleared, buttons 8-17 released
        in.reserved_byte = 0;
        in.view_options = 1;
        in.radio_phrase = 0;
    }
}

bool INPUT_PACKET_MANAGER::store_input(int32_t slot, const _INPUTDATA_EX& r, int32_t frame) {
    std::lock_guard<std::mutex> g(lock_);
    if (!in_use_locked(slot) || !active_[slot]) return false;
    _INPUTDATA_EX& s = inputs_[slot];
    s.input.mouse_flag = r.input.mouse_flag;
    s.input.direction = r.input.direction;
    s.input.reserved0 = r.input.reserved0;
    s.input.reserved1 = r.input.reserved1;
    s.input.view_x = 0;
    s.input.view_y = 0;
    for (int b = 0; b < FIRST_DERIVED_BUTTON; ++b) {
        const _BUTTONSTATE& from = r.input.buttons[b];
        _BUTTONSTATE& to = s.input.buttons[b];
        to.frames_held = not_negative(from.frames_held);
        to.frames_released = not_negative(from.frames_released);
        to.hold_length = not_negative(from.hold_length);
        to.release_length = not_negative(from.release_length);
    }
    // Just the held count is read from the message here; the rest is worked out from the slot's
    // previous input, which must still be in place.
    for (int b = FIRST_DERIVED_BUTTON; b < BUTTON_COUNT; ++b)
        derive_button(s.input.buttons[b], counter(r.input.buttons[b].frames_held));
    // With a limit of 3 a received 200 is stored as 3; with the default limit of 0 repeat_input
    // refuses the slot.
    s.input.reserved_byte = std::min(r.input.reserved_byte, repeat_limit_);
    s.input.view_options = r.input.view_options;
    s.input.radio_phrase = r.input.radio_phrase <= RADIO_PHRASE_WITHDRAW ? r.input.radio_phrase : uint8_t{0};
    s.input.trailer = INPUT_TRAILER;
    s.view_reset = r.view_reset <= VIEW_MODE_LAST ? r.view_reset : uint8_t{0};
    s.view_pitch = view_float(r.view_pitch);
    s.view_yaw = view_float(r.view_yaw);
    s.pitch_change = view_float(r.pitch_change);
    s.yaw_change = view_float(r.yaw_change);
    last_frame_[slot] = frame;
    return true;
}

bool INPUT_PACKET_MANAGER::repeat_input(int32_t slot, int32_t frame) {
    std::lock_guard<std::mutex> g(lock_);
    // Each repeat spends one of the budget: after a stored 2, two calls succeed and the third
    // fails until store_input brings a new budget.
    if (!in_use_locked(slot) || !active_[slot] || inputs_[slot].input.reserved_byte == 0) return false;
    repeat_last_input(inputs_[slot]);
    last_frame_[slot] = frame;
    return true;
}

void INPUT_PACKET_MANAGER::end_match() {
    std::lock_guard<std::mutex> g(lock_);
    for (int32_t i = 0; i < slot_count_; ++i) {
        inputs_[i].init();
        active_[i] = 0;
        last_frame_[i] = 0;
    }
    slot_count_ = 0;
    active_humans_ = 0;
}

// Takes no lock of its own: first_missing takes lock_, and one thread must not lock a std::mutex
// twice.
bool INPUT_PACKET_MANAGER::frame_complete(int32_t frame) const { return first_missing(frame) < 0; }

int32_t INPUT_PACKET_MANAGER::first_missing(int32_t frame) const {
    std::lock_guard<std::mutex> g(lock_);
    // The test is for equality, so a slot whose last input is for a later frame counts as missing
    // too. With no slots in use the frame is complete.
    for (int32_t i = 0; i < slot_count_; ++i)
        if (active_[i] && last_frame_[i] != frame) return i;
    return -1;
}

bool INPUT_PACKET_MANAGER::remove_slot(int32_t slot) {
    std::lock_guard<std::mutex> g(lock_);
    if (!in_use_locked(slot) || !active_[slot]) return false;
    // slot_count_ stays as it is, so the others keep their slot numbers and first_missing steps
    // over the gap.
    active_[slot] = 0;
    std::memset(&inputs_[slot].input, 0, sizeof(_INPUTDATA));
    --active_humans_;
    return true;
}

_INPUTDATA_EX INPUT_PACKET_MANAGER::input(int32_t slot) const {
    std::lock_guard<std::mutex> g(lock_);
    if (valid(slot)) return inputs_[slot];
    _INPUTDATA_EX neutral;
    neutral.init();
    return neutral;
}

int32_t INPUT_PACKET_MANAGER::last_frame(int32_t slot) const {
    std::lock_guard<std::mutex> g(lock_);
    return valid(slot) ? last_frame_[slot] : 0;
}

bool INPUT_PACKET_MANAGER::active(int32_t slot) const {
    std::lock_guard<std::mutex> g(lock_);
    return valid(slot) && active_[slot] != 0;
}

int32_t INPUT_PACKET_MANAGER::slot_count() const {
    std::lock_guard<std::mutex> g(lock_);
    return slot_count_;
}

int32_t INPUT_PACKET_MANAGER::active_human_count() const {
    std::lock_guard<std::mutex> g(lock_);
    return active_humans_;
}

void repeat_last_input(_INPUTDATA_EX& input) {
    _INPUTDATA& in = input.input;
    if (in.reserved_byte > 0) --in.reserved_byte;
    for (_BUTTONSTATE& b : in.buttons) {
        if (b.frames_held != 0) {
            b.frames_held = to_field(step_up(counter(b.frames_held)));
            b.frames_released = 0;
        } else {
            b.frames_released = to_field(step_up(counter(b.frames_released)));
            b.frames_held = 0;
        }
    }
}

// ---- received input messages ---------------------------------------------------------

namespace {

// Layout of PACKET_TYPE_CLIENT_INPUT's payload: the sender's slot, then its input.
constexpr size_t CLIENT_INPUT_OFS_SLOT = 0;
constexpr size_t CLIENT_INPUT_OFS_RECORD = 4;

Input_verdict refuse_input(Input_verdict verdict, uint32_t sock, const char* why) {
    g_refused_inputs.fetch_add(1, std::memory_order_relaxed);
    bool say;
    {
        // The lock covers the limiter and not the printing, so a slow console does not make other
        // refusals wait here. The tally rises even when no line is printed.
        std::lock_guard<std::mutex> g(g_refused_line_lock);
        say = g_refused_line.allow(qv::monotonic_ms());
    }
    if (say) qv::console_printf("input refused (%s) sock=%x\n", why, sock);
    return verdict;
}

} // namespace

Input_verdict take_client_input(INPUT_PACKET_MANAGER& collector, Player_Manager& registry, const PacketData& message) {
    const uint32_t sock = message.socket;
    // The refusal's own line (once a second at most) tells a wrong length: a line per
    // message would let a peer's flood grow the console.
    if (packet_type(message) != PACKET_TYPE_CLIENT_INPUT ||
        !packet_length_fits(PACKET_TYPE_CLIENT_INPUT, packet_length(message)))
        return refuse_input(Input_verdict::bad_length, sock, "length");
    const uint8_t* payload = packet_payload(message);
    const uint32_t named_slot = wire_u32(payload + CLIENT_INPUT_OFS_SLOT);
    _INPUTDATA_EX received;
    // Copied as bytes, since the payload need not be aligned for the record; store_input bounds
    // the values afterwards.
    std::memcpy(&received, payload + CLIENT_INPUT_OFS_RECORD, sizeof received);

    int32_t slot;
    {
        // The player pointer is used under this lock only; the slot is copied out so that
        // store_input runs without it.
        std::lock_guard<std::recursive_mutex> hold(registry.lock);
        const Player* player = registry.find(sock);
        if (!player || player->state != CHARASELECT_STATE_PLAYER_PLAYING || player->slot < 0)
            return refuse_input(Input_verdict::not_playing, sock, "not playing");
        slot = player->slot;
    }
    if (named_slot != static_cast<uint32_t>(slot)) return refuse_input(Input_verdict::wrong_slot, sock, "slot");
    // The send thread may remove the slot once the player lock is released; store_input looks
    // again under its own lock and then returns false.
    if (!collector.store_input(slot, received, static_cast<int32_t>(packet_channel(message))))
        return refuse_input(Input_verdict::slot_removed, sock, "slot removed");
    return Input_verdict::stored;
}

uint64_t refused_client_inputs() { return g_refused_inputs.load(std::memory_order_relaxed); }

INPUT_PACKET_MANAGER& input_packet_manager() {
    static INPUT_PACKET_MANAGER collector;
    return collector;
}
