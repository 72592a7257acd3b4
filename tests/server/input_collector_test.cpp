// The input collector: reset, the stored input's rebuild, frame completion, slot
// removal from another thread, and the checks on a client's input message.
#include "server/input_collector.h"

#include "net/messages.h"
#include "net/player_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace {

// Clears the whole struct, padding included, so a test sets just the fields it is about. A button
// left at held 0 counts as not pressed when it is stored.
_INPUTDATA_EX zero_input() {
    _INPUTDATA_EX in;
    std::memset(&in, 0, sizeof in);
    return in;
}

// A slot is filled with values that differ from neutral and then reset, so the expectations fail
// for a field the second reset leaves behind.
TEST(InputCollector, ResetGivesNeutralSlotsWithTheActionButtonsReleased) {
    INPUT_PACKET_MANAGER c;
    _INPUTDATA_EX busy = zero_input();
    busy.input.mouse_flag = 1;
    busy.input.direction = 3;
    busy.input.reserved0 = 9;
    busy.input.view_x = 40;
    busy.input.radio_phrase = 5;
    busy.input.view_options = 7;
    busy.input.buttons[BUTTON_JUMP].frames_held = 1;
    // The first reset opens slots 0 and 1. Without it slot 1 would lie beyond the slot count and
    // the store would be refused.
    c.reset(2);
    ASSERT_TRUE(c.store_input(1, busy, 1));
    c.reset(2);
    const _INPUTDATA_EX s = c.input(1);
    EXPECT_EQ(c.slot_count(), 2);
    EXPECT_EQ(c.active_human_count(), 2);
    EXPECT_EQ(c.last_frame(1), 0);
    EXPECT_TRUE(c.active(1));
    EXPECT_EQ(s.input.mouse_flag, 0);
    EXPECT_EQ(s.input.direction, 0);
    EXPECT_EQ(s.input.reserved0, 0);
    EXPECT_EQ(s.input.view_x, 0);
    for (int b = BUTTON_ATTACK1; b < BUTTON_COUNT; ++b) {
        EXPECT_EQ(s.input.buttons[b].frames_held, 0) << b;
        // Reset counts as the first released frame, so released starts at 1 and not 0. Later
        // counts build on it: one stored release after a reset gives 2.
        EXPECT_EQ(s.input.buttons[b].frames_released, 1) << b;
    }
    EXPECT_EQ(s.input.reserved_byte, 0);
    EXPECT_EQ(s.input.view_options, 1);
    EXPECT_EQ(s.input.radio_phrase, 0);
}

// The stored count is rebuilt from the slot's own last count, not copied from the message. A
// received count that is not below the stored one moves the hold on by one; a lower one means a
// new press, so one released frame is put in between. Here a received 1 after a stored 3 gives
// held 0, released 1, and the received 2 that follows gives held 1.
TEST(InputCollector, HeldCountsOneTwoThreeOneAreStoredAsAHoldAReleasedFrameAndANewPress) {
    INPUT_PACKET_MANAGER c;
    c.reset(1);
    struct Step {
        int16_t received;
        int16_t held, released;
    };
    // After reset the button is in its first released frame (held 0, released 1).
    const Step steps[] = {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {1, 0, 1}, {2, 1, 0}, {0, 0, 1}, {0, 0, 2}};
    int32_t frame = 1;
    // The rows share one collector, so each expectation depends on the rows before it and their
    // order matters.
    for (const Step& s : steps) {
        _INPUTDATA_EX r = zero_input();
        // The message's released count stays 0, so the released 2 expected in the last row can
        // come only from the slot's own counting.
        r.input.buttons[BUTTON_ATTACK2].frames_held = s.received;
        ASSERT_TRUE(c.store_input(0, r, frame));
        const _BUTTONSTATE b = c.input(0).input.buttons[BUTTON_ATTACK2];
        EXPECT_EQ(b.frames_held, s.held) << "frame " << frame;
        EXPECT_EQ(b.frames_released, s.released) << "frame " << frame;
        ++frame;
    }
}

TEST(InputCollector, TheLengthsOfEndedHoldsAndReleasesAreKeptForOneFrame) {
    INPUT_PACKET_MANAGER c;
    c.reset(1);
    // Each call stores under frame 1, which shows that the button counts advance per stored input
    // and not with the frame number.
    auto store = [&](int16_t held) {
        _INPUTDATA_EX r = zero_input();
        r.input.buttons[BUTTON_DASH].frames_held = held;
        c.store_input(0, r, 1);
        return c.input(0).input.buttons[BUTTON_DASH];
    };
    store(1);
    store(2);
    _BUTTONSTATE b = store(0);  // a hold of 2 ended
    EXPECT_EQ(b.hold_length, 2);
    b = store(0);
    EXPECT_EQ(b.hold_length, 0);
    b = store(1);  // a new press after 2 released frames
    EXPECT_EQ(b.frames_held, 1);
    b = store(1);  // the client still holds: the count only goes up
    EXPECT_EQ(b.frames_held, 2);
    EXPECT_EQ(b.release_length, 0);
    b = store(1);  // a count below the stored one: one released frame, the release length is the last release (0)
    EXPECT_EQ(b.frames_held, 0);
    EXPECT_EQ(b.frames_released, 1);
}

TEST(InputCollector, StoredInputTakesItsFieldsZeroesTheViewsAndClampsWhatAClientCannotMean) {
    INPUT_PACKET_MANAGER c;
    // The second argument is the key rate, which caps reserved_byte. At rate 3 the 3 sent below is
    // kept.
    c.reset(1, 3);
    _INPUTDATA_EX r = zero_input();
    r.input.mouse_flag = 1;
    r.input.direction = INPUT_DIR_LEFT | INPUT_DIR_UP;
    r.input.reserved0 = 11;
    r.input.reserved1 = 12;
    r.input.view_x = 300;
    r.input.view_y = -300;
    // The order is held, released, hold length, release length. This button is taken as sent: held
    // 4 is stored at once, where an action button would start from 1.
    r.input.buttons[BUTTON_LEFT] = {4, 0, 7, 9};
    // Negative values become 0 one by one; the released count of 3 in the same button is kept.
    r.input.buttons[BUTTON_VIEW_DOWN] = {-5, 3, -1, 2};
    r.input.reserved_byte = 3;
    r.input.view_options = 0x82;
    // 16 is the highest phrase that passes; the next test sends 17 and gets 0.
    r.input.radio_phrase = 16;
    r.input.trailer = 0;
    r.view_reset = 2;
    r.view_pitch = 12.5f;
    // NaN and infinity become 0, while a finite value that is too large is cut to the limit of
    // 3600, as the next test shows.
    r.view_yaw = std::numeric_limits<float>::quiet_NaN();
    r.pitch_change = std::numeric_limits<float>::infinity();
    r.yaw_change = -1.5f;
    ASSERT_TRUE(c.store_input(0, r, 7));
    const _INPUTDATA_EX s = c.input(0);
    EXPECT_EQ(s.input.mouse_flag, 1);
    EXPECT_EQ(s.input.direction, INPUT_DIR_LEFT | INPUT_DIR_UP);
    EXPECT_EQ(s.input.reserved0, 11);
    EXPECT_EQ(s.input.reserved1, 12);
    EXPECT_EQ(s.input.view_x, 0);
    EXPECT_EQ(s.input.view_y, 0);
    EXPECT_EQ(s.input.buttons[BUTTON_LEFT].frames_held, 4);
    EXPECT_EQ(s.input.buttons[BUTTON_LEFT].hold_length, 7);
    EXPECT_EQ(s.input.buttons[BUTTON_LEFT].release_length, 9);
    EXPECT_EQ(s.input.buttons[BUTTON_VIEW_DOWN].frames_held, 0);
    EXPECT_EQ(s.input.buttons[BUTTON_VIEW_DOWN].frames_released, 3);
    EXPECT_EQ(s.input.buttons[BUTTON_VIEW_DOWN].hold_length, 0);
    EXPECT_EQ(s.input.reserved_byte, 3);
    EXPECT_EQ(s.input.view_options, 0x82);
    EXPECT_EQ(s.input.radio_phrase, 16);
    // The trailer was sent as 0, so the stored value is the collector's own and not the client's.
    EXPECT_EQ(s.input.trailer, 0xAA);
    EXPECT_EQ(s.view_reset, 2);
    EXPECT_EQ(s.view_pitch, 12.5f);
    EXPECT_EQ(s.view_yaw, 0.0f);
    EXPECT_EQ(s.pitch_change, 0.0f);
    EXPECT_EQ(s.yaw_change, -1.5f);
    EXPECT_EQ(c.last_frame(0), 7);
}

// Values out of range are corrected in two ways: the repeat budget and the view floats are cut to
// their limit, while a radio phrase or view mode that does not exist becomes 0.
TEST(InputCollector, WhatNoClientMeansIsBroughtIntoRange) {
    struct Case {
        const char* name;
        void (*set)(_INPUTDATA_EX&);
        void (*check)(const _INPUTDATA_EX&);
    };
    const Case cases[] = {
        {"a repeat budget above the key rate", [](_INPUTDATA_EX& r) { r.input.reserved_byte = 255; },
         [](const _INPUTDATA_EX& s) { EXPECT_EQ(s.input.reserved_byte, 2); }},
        {"a radio phrase past the last", [](_INPUTDATA_EX& r) { r.input.radio_phrase = 17; },
         [](const _INPUTDATA_EX& s) { EXPECT_EQ(s.input.radio_phrase, 0); }},
        {"a view mode above 2", [](_INPUTDATA_EX& r) { r.view_reset = 3; },
         [](const _INPUTDATA_EX& s) { EXPECT_EQ(s.view_reset, 0); }},
        {"huge view floats", [](_INPUTDATA_EX& r) { r.view_yaw = 1e30f; r.yaw_change = -1e30f; },
         [](const _INPUTDATA_EX& s) {
             EXPECT_EQ(s.view_yaw, 3600.0f);
             EXPECT_EQ(s.yaw_change, -3600.0f);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new collector for each case keeps one row's stored input from affecting the next.
        INPUT_PACKET_MANAGER c;
        c.reset(1, 2);  // key rate 2
        _INPUTDATA_EX r = zero_input();
        k.set(r);
        // The store still succeeds: a value out of range is corrected and does not cost the player
        // the frame.
        ASSERT_TRUE(c.store_input(0, r, 1));
        k.check(c.input(0));
    }
}

// A repeat stands in for an input that has not come. It advances the slot's frame and button
// counts and uses one of the budget: 2 after the store, 1 after frame 2, 0 after frame 3, so frame
// 4 is refused.
TEST(InputCollector, ALateInputIsRepeatedWhileItsBudgetLasts) {
    INPUT_PACKET_MANAGER c;
    c.reset(2, 2);
    _INPUTDATA_EX r = zero_input();
    r.input.reserved_byte = 2;
    r.input.direction = INPUT_DIR_LEFT;
    r.input.buttons[BUTTON_LEFT] = {3, 0, 0, 5};       // held, taken as sent
    r.input.buttons[BUTTON_ATTACK1].frames_held = 1;    // a new press
    ASSERT_TRUE(c.store_input(0, r, 1));
    ASSERT_TRUE(c.repeat_input(0, 2));
    ASSERT_TRUE(c.repeat_input(0, 3));
    EXPECT_FALSE(c.repeat_input(0, 4)) << "budget used up";
    // A refused repeat leaves the slot's last frame where it was.
    EXPECT_EQ(c.last_frame(0), 3);
    const _INPUTDATA_EX s = c.input(0);
    EXPECT_EQ(s.input.reserved_byte, 0);
    EXPECT_EQ(s.input.direction, INPUT_DIR_LEFT);
    // Held 3 as sent plus two repeats gives 5; the new press below goes from 1 to 3 in the same
    // way.
    EXPECT_EQ(s.input.buttons[BUTTON_LEFT].frames_held, 5);
    EXPECT_EQ(s.input.buttons[BUTTON_LEFT].frames_released, 0);
    EXPECT_EQ(s.input.buttons[BUTTON_LEFT].release_length, 5) << "lengths kept";
    EXPECT_EQ(s.input.buttons[BUTTON_ATTACK1].frames_held, 3);
    EXPECT_EQ(s.input.buttons[BUTTON_ATTACK2].frames_held, 0);
    EXPECT_EQ(s.input.buttons[BUTTON_ATTACK2].frames_released, 4) << "released at reset, stored released, two repeats";
    EXPECT_FALSE(c.repeat_input(1, 2)) << "a slot with budget 0";
    EXPECT_EQ(c.last_frame(1), 0);
    c.remove_slot(0);
    EXPECT_FALSE(c.repeat_input(0, 4)) << "a slot that left";
}

TEST(InputCollector, TheMatchEndResetsOnlyTheSlotsItUsed) {
    INPUT_PACKET_MANAGER c;
    c.reset(3);
    _INPUTDATA_EX r = zero_input();
    r.input.direction = INPUT_DIR_UP;
    for (int32_t s = 0; s < 3; ++s) ASSERT_TRUE(c.store_input(s, r, 5));
    // Just slots 0 and 1 are in use from here. Slot 2 keeps the input stored above, which is how
    // the test tells a used slot from an unused one.
    c.reset(2);
    c.end_match();
    EXPECT_EQ(c.slot_count(), 0);
    EXPECT_EQ(c.active_human_count(), 0);
    EXPECT_FALSE(c.active(0));
    _INPUTDATA_EX neutral;
    neutral.init();
    for (int32_t s = 0; s < 2; ++s) {
        const _INPUTDATA_EX kept = c.input(s);
        // The comparison covers the whole struct, view fields and padding included, so a used slot
        // must match init() byte for byte.
        EXPECT_EQ(std::memcmp(&kept, &neutral, sizeof neutral), 0) << s;
        EXPECT_EQ(c.last_frame(s), 0);
    }
    EXPECT_EQ(c.input(2).input.direction, INPUT_DIR_UP) << "not a slot of the last match";
    EXPECT_TRUE(c.frame_complete(9)) << "no slot in use";
}

TEST(InputCollector, AFrameIsCompleteWhenEverySlotStillInTheMatchHoldsIt) {
    INPUT_PACKET_MANAGER none;
    EXPECT_TRUE(none.frame_complete(1));
    // -1 means that no slot is missing; a collector that was never reset has no slots to wait for.
    EXPECT_EQ(none.first_missing(1), -1);

    INPUT_PACKET_MANAGER c;
    c.reset(5);
    // Frame 4 is also the frame asked about after the next reset, so slot 0 is reported missing
    // only if that reset clears its last frame.
    for (int32_t s = 0; s < 5; ++s) ASSERT_TRUE(c.store_input(s, zero_input(), 4));
    c.reset(3);  // slots 3 and 4 keep other frames' inputs but are not in use now
    EXPECT_FALSE(c.frame_complete(4));
    EXPECT_EQ(c.first_missing(4), 0);
    ASSERT_TRUE(c.store_input(0, zero_input(), 4));
    ASSERT_TRUE(c.store_input(2, zero_input(), 4));
    EXPECT_EQ(c.first_missing(4), 1);
    EXPECT_FALSE(c.store_input(3, zero_input(), 4)) << "a slot beyond the slot count";
    // Slot 1 never gets its input. Its removal alone completes the frame, so a player who leaves
    // does not hold up the others.
    EXPECT_TRUE(c.remove_slot(1));
    EXPECT_TRUE(c.frame_complete(4));
    EXPECT_EQ(c.first_missing(4), -1);
}

// The return value tells the first removal from a repeated one, and only the first lowers the
// human count, here from 3 to 2.
TEST(InputCollector, ASlotIsRemovedOnceAndTakesNoInputAfterwards) {
    INPUT_PACKET_MANAGER c;
    c.reset(3);
    _INPUTDATA_EX r = zero_input();
    r.input.direction = 2;
    r.view_pitch = 3.0f;
    ASSERT_TRUE(c.store_input(2, r, 1));
    EXPECT_TRUE(c.remove_slot(2));
    EXPECT_FALSE(c.remove_slot(2));
    EXPECT_EQ(c.active_human_count(), 2);
    const _INPUTDATA_EX s = c.input(2);
    // A removed slot holds plain zeros, not the neutral input of a reset, whose action buttons
    // have released 1 and whose view options are 1.
    const _INPUTDATA zero{};
    EXPECT_EQ(std::memcmp(&s.input, &zero, sizeof zero), 0) << "the slot's 168 input bytes are cleared";
    EXPECT_EQ(s.view_pitch, 3.0f) << "the view extension is left as it was";
    EXPECT_FALSE(c.store_input(2, r, 2));
    // 3 is the first number past the slots in use. A refused removal must leave the human count
    // alone.
    for (int32_t bad : {-1, 3, 32, 1000}) EXPECT_FALSE(c.remove_slot(bad)) << bad;
    EXPECT_EQ(c.active_human_count(), 2);
}

// This thread plays the tick, storing and checking frames, while the other removes the even slots.
// The result must be the same wherever the removals fall between the stores.
TEST(InputCollector, RemovalsFromAnotherThreadRaceTheTickWithoutLosingOrDoublingOne) {
    INPUT_PACKET_MANAGER c;
    for (int round = 0; round < 50; ++round) {
        c.reset(8);
        std::thread remover([&] {
            for (int32_t s = 0; s < 8; s += 2) c.remove_slot(s);
            // The second pass repeats each removal and must not count again: 8 slots less 4 leaves
            // 4, not 0.
            for (int32_t s = 0; s < 8; s += 2) c.remove_slot(s);
        });
        int32_t frame = 1;
        for (; frame < 40; ++frame) {
            // The result is not checked, since an even slot may be removed before or after its
            // store.
            for (int32_t s = 0; s < 8; ++s) c.store_input(s, zero_input(), frame);
            (void)c.frame_complete(frame);
        }
        // The counts are final only after the join, which also ends the thread's use of the
        // collector before the next reset.
        remover.join();
        EXPECT_EQ(c.active_human_count(), 4);
        // The loop ends with frame at 40, so 39 is the last one stored. The odd slots hold it and
        // the even ones no longer count.
        EXPECT_TRUE(c.frame_complete(frame - 1));
    }
}

// ---- input messages -----------------------------------------------------------------

class ClientInput : public ::testing::Test {
protected:
    // Sockets 10 and 11 play in slots 0 and 1. Socket 12 also carries slot 1 but only watches, so
    // its slot number alone must not let its input in.
    void SetUp() override {
        collector.reset(2);
        add(10, 0, CHARASELECT_STATE_PLAYER_PLAYING);
        add(11, 1, CHARASELECT_STATE_PLAYER_PLAYING);
        add(12, 1, CHARASELECT_STATE_PLAYER_SPECTATING);  // a slot number from an earlier match
    }
    void add(uint32_t sock, int32_t slot, int32_t state) {
        Player& p = registry.add(sock);
        p.set_authority(static_cast<int32_t>(sock), slot, state, 0);
    }
    PacketData message(uint32_t sock, uint32_t frame, uint32_t slot, int16_t jump_held) {
        _INPUTDATA_EX in;
        in.init();
        in.input.buttons[BUTTON_JUMP].frames_held = jump_held;
        PacketData p;
        make_client_input(p, frame, slot, in);
        // The sender is told by the packet's socket and not by the message body, so a test can
        // pair a socket with a slot that is not its own.
        p.socket = sock;
        return p;
    }
    Player_Manager registry;
    INPUT_PACKET_MANAGER collector;
};

TEST_F(ClientInput, EachVerdictOfAnInputMessage) {
    PacketData short_one = message(10, 5, 0, 1);
    // Only the length field is changed after the message is built. Sender and slot stay valid, so
    // the length alone decides the verdict.
    put_wire_u32(short_one.wire + PACKET_OFS_LENGTH, 200);
    struct Case {
        const char* name;
        PacketData p;
        Input_verdict verdict;
    };
    const Case cases[] = {
        {"own slot", message(10, 5, 0, 1), Input_verdict::stored},
        {"another player's slot", message(10, 5, 1, 1), Input_verdict::wrong_slot},
        {"a slot far out of range", message(10, 5, 0x7fffffff, 1), Input_verdict::wrong_slot},
        {"a spectator with a stale slot", message(12, 5, 1, 1), Input_verdict::not_playing},
        {"a stranger", message(99, 5, 0, 1), Input_verdict::not_playing},
        {"a wrong length field", short_one, Input_verdict::bad_length},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The refusal count belongs to no collector and carries over from earlier cases, so each
        // case checks the difference.
        const uint64_t refused_before = refused_client_inputs();
        EXPECT_EQ(take_client_input(collector, registry, c.p), c.verdict);
        EXPECT_EQ(refused_client_inputs() - refused_before, c.verdict == Input_verdict::stored ? 0u : 1u);
    }
    EXPECT_EQ(collector.last_frame(0), 5);
    // Two of the refused messages name slot 1, one from the player of slot 0 and one from the
    // spectator.
    EXPECT_EQ(collector.last_frame(1), 0) << "nothing reached slot 1";
    EXPECT_EQ(collector.input(0).input.buttons[BUTTON_JUMP].frames_held, 1);
}

// Socket 11 is still registered as playing in slot 1, so the sender passes those checks and the
// refusal comes from the collector's removed slot.
TEST_F(ClientInput, ARemovedSlotTakesNoMoreInput) {
    ASSERT_TRUE(collector.remove_slot(1));
    EXPECT_EQ(take_client_input(collector, registry, message(11, 3, 1, 1)), Input_verdict::slot_removed);
    EXPECT_EQ(collector.last_frame(1), 0);
}

} // namespace
