#include "client/config/key_codes.h"

#include <cstdio>
#include <cstring>

namespace {

struct Named_code {
    const char* name;
    uint8_t code;
};

// Keyboard names in the order of the file's key list, then the keys the input layer
// adds. A name read from the file must be one of them whole.
constexpr Named_code KEY_TABLE[] = {
    {"DIK_A", 0x1E}, {"DIK_B", 0x30}, {"DIK_C", 0x2E}, {"DIK_D", 0x20}, {"DIK_E", 0x12}, {"DIK_F", 0x21},
    {"DIK_G", 0x22}, {"DIK_H", 0x23}, {"DIK_I", 0x17}, {"DIK_J", 0x24}, {"DIK_K", 0x25}, {"DIK_L", 0x26},
    {"DIK_M", 0x32}, {"DIK_N", 0x31}, {"DIK_O", 0x18}, {"DIK_P", 0x19}, {"DIK_Q", 0x10}, {"DIK_R", 0x13},
    {"DIK_S", 0x1F}, {"DIK_T", 0x14}, {"DIK_U", 0x16}, {"DIK_V", 0x2F}, {"DIK_W", 0x11}, {"DIK_X", 0x2D},
    {"DIK_Y", 0x15}, {"DIK_Z", 0x2C},
    {"DIK_0", 0x0B}, {"DIK_1", 0x02}, {"DIK_2", 0x03}, {"DIK_3", 0x04}, {"DIK_4", 0x05}, {"DIK_5", 0x06},
    {"DIK_6", 0x07}, {"DIK_7", 0x08}, {"DIK_8", 0x09}, {"DIK_9", 0x0A},
    {"DIK_MINUS", 0x0C}, {"DIK_EQUALS", 0x0D}, {"DIK_SPACE", 0x39}, {"DIK_LBRACKET", 0x1A},
    {"DIK_RBRACKET", 0x1B}, {"DIK_RETURN", 0x1C}, {"DIK_LCONTROL", 0x1D}, {"DIK_RCONTROL", 0x9D},
    {"DIK_LSHIFT", 0x2A}, {"DIK_RSHIFT", 0x36}, {"DIK_LMENU", 0x38}, {"DIK_RMENU", 0xB8}, {"DIK_UP", 0xC8},
    {"DIK_LEFT", 0xCB}, {"DIK_RIGHT", 0xCD}, {"DIK_DOWN", 0xD0}, {"DIK_SEMICOLON", 0x27}, {"DIK_COMMA", 0x33},
    {"DIK_APOSTROPHE", 0x28}, {"DIK_GRAVE", 0x29}, {"DIK_SLASH", 0x35}, {"DIK_PERIOD", 0x34},
    {"DIK_NUMPAD1", 0x4F}, {"DIK_NUMPAD2", 0x50}, {"DIK_NUMPAD3", 0x51}, {"DIK_NUMPAD4", 0x4B},
    {"DIK_NUMPAD5", 0x4C}, {"DIK_NUMPAD6", 0x4D}, {"DIK_NUMPAD7", 0x47}, {"DIK_NUMPAD8", 0x48},
    {"DIK_NUMPAD9", 0x49}, {"DIK_NUMPAD0", 0x52}, {"DIK_DECIMAL", 0x53}, {"DIK_NUMPADENTER", 0x9C},
    {"DIK_ADD", 0x4E}, {"DIK_SUBTRACT", 0x4A}, {"DIK_MULTIPLY", 0x37}, {"DIK_DIVIDE", 0xB5},
    // Every other key the input layer reports, so that any key a capture can take is
    // written to game.cfg under a name that reads back. Each fits the key dialogs'
    // 15-character edit field.
    {"DIK_ESCAPE", 0x01}, {"DIK_BACKSPACE", 0x0E}, {"DIK_TAB", 0x0F}, {"DIK_BACKSLASH", 0x2B},
    {"DIK_CAPSLOCK", 0x3A}, {"DIK_F1", 0x3B}, {"DIK_F2", 0x3C}, {"DIK_F3", 0x3D}, {"DIK_F4", 0x3E},
    {"DIK_F5", 0x3F}, {"DIK_F6", 0x40}, {"DIK_F7", 0x41}, {"DIK_F8", 0x42}, {"DIK_F9", 0x43},
    {"DIK_F10", 0x44}, {"DIK_F11", 0x57}, {"DIK_F12", 0x58}, {"DIK_F13", 0x64}, {"DIK_F14", 0x65},
    {"DIK_F15", 0x66}, {"DIK_NUMLOCK", 0x45}, {"DIK_SCROLL", 0x46}, {"DIK_OEM_102", 0x56},
    {"DIK_KANA", 0x70}, {"DIK_ABNT_C1", 0x73}, {"DIK_CONVERT", 0x79}, {"DIK_NOCONVERT", 0x7B},
    {"DIK_YEN", 0x7D}, {"DIK_NUMPADEQUAL", 0x8D}, {"DIK_MUTE", 0xA0}, {"DIK_VOLUMEDOWN", 0xAE},
    {"DIK_VOLUMEUP", 0xB0}, {"DIK_NUMPADCOMMA", 0xB3}, {"DIK_SYSRQ", 0xB7}, {"DIK_PAUSE", 0xC5},
    {"DIK_HOME", 0xC7}, {"DIK_PGUP", 0xC9}, {"DIK_END", 0xCF}, {"DIK_PGDN", 0xD1}, {"DIK_INSERT", 0xD2},
    {"DIK_DELETE", 0xD3}, {"DIK_LWIN", 0xDB}, {"DIK_RWIN", 0xDC}, {"DIK_APPS", 0xDD}, {"DIK_POWER", 0xDE},
};
static_assert(sizeof KEY_TABLE / sizeof KEY_TABLE[0] == 74 + 45);

constexpr const char* MOUSE_NAMES[8] = {"MOUSE_L", "MOUSE_R", "MOUSE_M", "MOUSE_3",
                                        "MOUSE_4", "MOUSE_5", "MOUSE_6", "MOUSE_7"};
constexpr const char* AXIS_NAMES[8] = {"X", "Y", "Z", "RX", "RY", "RZ", "SL0", "SL1"};
constexpr const char* POV_NAMES[4] = {"POV_LEFT", "POV_RIGHT", "POV_UP", "POV_DOWN"};

void write_name(char* buffer, const char* name) {
    std::snprintf(buffer, 32, "%s", name);
}

bool mouse_name(char* buffer, uint8_t code) {
    if (code >= INPUT_MOUSE_BUTTON && code < INPUT_MOUSE_BUTTON + 8) {
        write_name(buffer, MOUSE_NAMES[code - INPUT_MOUSE_BUTTON]);
        return true;
    }
    return false;
}

// Names match whole: a mistyped name ("DIK_NUMPD5") is no name at all rather than
// the shorter name it starts with (DIK_N), so a typo never binds another key.
bool same_name(const char* text, const char* name) { return std::strcmp(text, name) == 0; }

void match_mouse(const char* text, uint8_t& result) {
    for (int i = 0; i < 8; ++i)
        if (same_name(text, MOUSE_NAMES[i])) result = static_cast<uint8_t>(INPUT_MOUSE_BUTTON + i);
}

} // namespace

void key_code_to_name(char* buffer, uint8_t code) {
    for (const auto& k : KEY_TABLE) {
        if (k.code == code) {
            write_name(buffer, k.name);
            return;
        }
    }
    if (!mouse_name(buffer, code)) write_name(buffer, "-");
}

uint8_t key_name_to_code(const char* text) {
    uint8_t result = 0;
    for (const auto& k : KEY_TABLE)
        if (same_name(text, k.name)) result = k.code;
    match_mouse(text, result);
    return result;
}

void pad_code_to_name(char* buffer, uint8_t code) {
    if (code < 32) {
        std::snprintf(buffer, 32, "%d", code);
    } else if (code >= INPUT_POV_LEFT && code <= INPUT_POV_DOWN) {
        write_name(buffer, POV_NAMES[code - INPUT_POV_LEFT]);
    } else if (code >= INPUT_AXIS_PLUS && code < INPUT_AXIS_PLUS + 8) {
        std::snprintf(buffer, 32, "STICK_%s+", AXIS_NAMES[code - INPUT_AXIS_PLUS]);
    } else if (code >= INPUT_AXIS_MINUS && code < INPUT_AXIS_MINUS + 8) {
        std::snprintf(buffer, 32, "STICK_%s-", AXIS_NAMES[code - INPUT_AXIS_MINUS]);
    } else if (!mouse_name(buffer, code)) {
        write_name(buffer, "-");
    }
}

uint8_t pad_name_to_code(const char* text) {
    uint8_t result = INPUT_NONE;
    char name[32];
    for (int sign = 0; sign < 2; ++sign) {
        for (int axis = 0; axis < 8; ++axis) {
            std::snprintf(name, sizeof name, "STICK_%s%c", AXIS_NAMES[axis], sign == 0 ? '+' : '-');
            if (same_name(text, name))
                result = static_cast<uint8_t>((sign == 0 ? INPUT_AXIS_PLUS : INPUT_AXIS_MINUS) + axis);
        }
    }
    for (int i = 0; i < 4; ++i)
        if (same_name(text, POV_NAMES[i])) result = static_cast<uint8_t>(INPUT_POV_LEFT + i);
    for (int n = 0; n < 32; ++n) {
        std::snprintf(name, sizeof name, "%d", n);
        if (same_name(text, name)) result = static_cast<uint8_t>(n);
    }
    match_mouse(text, result);
    return result;
}

bool key_code_types(uint8_t code) {
    // Runs of the main block: 1..0 - = Backspace, Q..P [ ], A..L ; ' `, \ Z..M , . /.
    if ((code >= 0x02 && code <= 0x0E) || (code >= 0x10 && code <= 0x1B) || (code >= 0x1E && code <= 0x29) ||
        (code >= 0x2B && code <= 0x35))
        return true;
    // The keypad's digits, point, minus and plus.
    if (code >= 0x47 && code <= 0x53) return true;
    switch (code) {
    case 0x37:  // keypad *
    case 0x39:  // space
    case 0x56:  // the key beside the left Shift on 102-key layouts
    case 0x73:  // ABNT C1 / the Japanese backslash
    case 0x7D:  // yen
    case 0x8D:  // keypad =
    case 0xB3:  // keypad ,
    case 0xB5:  // keypad /
        return true;
    default: return false;
    }
}
