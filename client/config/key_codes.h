#pragma once
// The one-byte input codes of the key configuration and their names in game.cfg.
// Keyboard entries hold keyboard scan codes (1-239) or mouse codes; gamepad entries
// hold button numbers, hat directions, axis directions or mouse codes.
#include <cstdint>

enum : uint8_t {
    INPUT_POV_LEFT = 35,
    INPUT_POV_RIGHT = 36,
    INPUT_POV_UP = 37,
    INPUT_POV_DOWN = 38,
    INPUT_AXIS_PLUS = 40,    // + axis number 0-7 (X, Y, Z, Rx, Ry, Rz, slider 0, slider 1)
    INPUT_AXIS_MINUS = 48,   // + axis number 0-7
    INPUT_MOUSE_BUTTON = 240,  // + button number 0-7
    INPUT_WHEEL_UP = 248,
    INPUT_WHEEL_DOWN = 249,
    INPUT_NONE = 255,
};

// Keyboard scan codes the default configuration uses.
enum : uint8_t {
    DIK_1 = 0x02,
    DIK_0 = 0x0B,
    DIK_Q = 0x10,
    DIK_W = 0x11,
    DIK_E = 0x12,
    DIK_A = 0x1E,
    DIK_S = 0x1F,
    DIK_D = 0x20,
    DIK_LSHIFT = 0x2A,
    DIK_Z = 0x2C,
    DIK_SPACE = 0x39,
};

// The arrow keys' scan codes, in the order left, right, up, down.
inline constexpr uint8_t ARROW_KEY_CODES[4] = {0xCB, 0xCD, 0xC8, 0xD0};

// True for a keyboard scan code whose key types into a text entry or edits it: the
// letters, digits, punctuation and space of the main block and the keypad, the keys
// of national layouts that type, and Backspace.
bool key_code_types(uint8_t code);

// Name of a keyboard or mouse code, "-" for any other code (buffer of 32 bytes).
void key_code_to_name(char* buffer, uint8_t code);
// Code of a keyboard or mouse name, matched whole; 0 when no name is the text.
uint8_t key_name_to_code(const char* text);
// Name of a gamepad or mouse code ("0"-"31", POV_ and STICK_ names), "-" otherwise.
void pad_code_to_name(char* buffer, uint8_t code);
// Code of a gamepad or mouse name, matched whole; INPUT_NONE when no name is the text.
uint8_t pad_name_to_code(const char* text);
