/*
 * Checks the input record both through its fields and as raw bytes at fixed offsets, since a moved
 * field would still pass a test by name. Each test builds its own records and calls init before
 * relying on them, because the neutral state is not all zero. The rest follows what happens to
 * such a record: copying, dropping its actions, widening it with view fields, and reading it back
 * from bytes, where size and trailer decide whether it is accepted.
 */
#include "game/records/input_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(InputRecord, InitIsNeutral) {
    _INPUTDATA in;
    // Filled with a nonzero pattern first, so a byte that init forgets shows up in the loop below.
    std::memset(&in, 0x5C, sizeof in);
    in.init();
    EXPECT_EQ(in.trailer, 0xAA);
    EXPECT_EQ(in.view_options, 1);
    for (const auto& b : in.buttons) {
        EXPECT_EQ(b.frames_held, 0);
        EXPECT_EQ(b.frames_released, 0);
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(&in);
    for (size_t i = 0; i < sizeof in; ++i) {
        // These are view_options (1) and the trailer (0xAA), the two bytes that are not zero in a
        // neutral record.
        if (i == 165 || i == 167) continue;
        EXPECT_EQ(bytes[i], 0) << "byte " << i;
    }
}

TEST(InputRecord, GoldenBytesOfAPressedRecord) {
    _INPUTDATA in;
    in.init();
    in.direction = INPUT_DIR_LEFT | INPUT_DIR_UP;
    in.view_x = -2;
    // The order is frames held, frames released, hold length, release length. Each is 16 bits with
    // the low byte first, so the 7 lands in the seventh of the eight bytes compared at offset 100.
    in.buttons[BUTTON_JUMP] = {1, 0, 0, 7};
    in.radio_phrase = 3;
    const auto* b = reinterpret_cast<const uint8_t*>(&in);
    EXPECT_EQ(b[1], 0x11);
    // -2 is 0xFFFFFFFE in 32 bits, stored low byte first.
    const uint8_t view_x[4] = {0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(b + 12, view_x, 4), 0);
    const uint8_t jump[8] = {1, 0, 0, 0, 0, 0, 7, 0};
    EXPECT_EQ(std::memcmp(b + 100, jump, 8), 0);
    EXPECT_EQ(b[165], 1);
    EXPECT_EQ(b[166], 3);
    EXPECT_EQ(b[167], 0xAA);
}

// The trailer is written, not copied: the source holds 0x00 and the copy still ends in 0xAA. The
// reserved byte stays the destination's own, 0x12 and not 0x77.
TEST(InputRecord, SetKeepsReservedByteAndWritesTrailer) {
    _INPUTDATA src;
    src.init();
    src.reserved_byte = 0x77;
    src.trailer = 0x00;
    src.view_y = 42;
    _INPUTDATA dst;
    dst.init();
    dst.reserved_byte = 0x12;
    dst.set(src);
    EXPECT_EQ(dst.reserved_byte, 0x12);
    EXPECT_EQ(dst.trailer, 0xAA);
    EXPECT_EQ(dst.view_y, 42);
}

TEST(InputRecord, ReleaseButtonsDropsActionsKeepsMovement) {
    _INPUTDATA in;
    in.init();
    in.mouse_flag = 1;
    in.direction = INPUT_DIR_RIGHT;
    in.view_x = 10;
    in.view_y = -10;
    in.buttons[BUTTON_UP] = {5, 0, 0, 3};
    in.buttons[BUTTON_ATTACK1] = {9, 0, 0, 2};
    in.buttons[BUTTON_HELP] = {0, 4, 6, 0};
    in.release_buttons();
    EXPECT_EQ(in.mouse_flag, 0);
    EXPECT_EQ(in.direction, 0);
    EXPECT_EQ(in.view_x, 0);
    EXPECT_EQ(in.view_y, 0);
    EXPECT_EQ(in.buttons[BUTTON_UP].frames_held, 5);
    EXPECT_EQ(in.buttons[BUTTON_UP].release_length, 3);
    // The loop relies on the button order: the actions run from BUTTON_ATTACK1 to the end, with
    // BUTTON_UP before them. Every action reads as released for one frame, even BUTTON_HELP, which
    // had been up for 4, while the lengths checked below survive.
    for (int i = BUTTON_ATTACK1; i < BUTTON_COUNT; ++i) {
        EXPECT_EQ(in.buttons[i].frames_held, 0) << i;
        EXPECT_EQ(in.buttons[i].frames_released, 1) << i;
    }
    EXPECT_EQ(in.buttons[BUTTON_ATTACK1].release_length, 2);
    EXPECT_EQ(in.buttons[BUTTON_HELP].hold_length, 6);
}

TEST(InputRecord, ExSetCopiesViewFields) {
    _INPUTDATA in;
    in.init();
    in.direction = INPUT_DIR_DOWN;
    _INPUTDATA_EX ex;
    ex.init();
    EXPECT_EQ(ex.input.trailer, 0xAA);
    EXPECT_EQ(ex.view_pitch, 0.0f);
    ex.set(in, 2, -75.0f, 180.0f, 1.5f, -2.5f);
    EXPECT_EQ(ex.input.direction, INPUT_DIR_DOWN);
    EXPECT_EQ(ex.view_reset, 2);
    EXPECT_EQ(ex.view_pitch, -75.0f);
    EXPECT_EQ(ex.view_yaw, 180.0f);
    EXPECT_EQ(ex.pitch_change, 1.5f);
    EXPECT_EQ(ex.yaw_change, -2.5f);
    const auto* b = reinterpret_cast<const uint8_t*>(&ex);
    // -75.0f is 0xC2960000 as a 32-bit float, low byte first.
    const uint8_t pitch[4] = {0x00, 0x00, 0x96, 0xC2};  // -75.0f
    EXPECT_EQ(std::memcmp(b + 172, pitch, 4), 0);
}

TEST(InputRecord, ReaderRefusesWrongSizeOrTrailer) {
    _INPUTDATA good;
    good.init();
    std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(&good), reinterpret_cast<uint8_t*>(&good) + sizeof good);
    _INPUTDATA out;
    out.init();
    EXPECT_TRUE(read_input_record(bytes.data(), bytes.size(), out));
    EXPECT_FALSE(read_input_record(bytes.data(), bytes.size() - 1, out));
    // The size is right here, so the null pointer alone causes the refusal.
    EXPECT_FALSE(read_input_record(nullptr, 168, out));
    // The last byte is the trailer, so the size still fits and only the mark is wrong.
    bytes.back() = 0xAB;
    EXPECT_FALSE(read_input_record(bytes.data(), bytes.size(), out));
    _INPUTDATA_EX ex;
    ex.init();
    EXPECT_FALSE(read_input_record_ex(bytes.data(), bytes.size(), ex));
    std::vector<uint8_t> exbytes(reinterpret_cast<uint8_t*>(&ex), reinterpret_cast<uint8_t*>(&ex) + sizeof ex);
    EXPECT_TRUE(read_input_record_ex(exbytes.data(), exbytes.size(), ex));
}
