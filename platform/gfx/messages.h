#pragma once
// Window messages as the client shell handles them, translated from the window
// system's events by the event pump. Key codes are Windows virtual-key values so
// the shell's hot-key table reads the same on every platform.
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

enum Vk : int {
    VK_NONE = 0,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_LWIN = 0x5B,
    VK_F1 = 0x70,
    VK_F2 = 0x71,
    VK_F3 = 0x72,
    VK_F4 = 0x73,
    VK_F5 = 0x74,
    VK_F6 = 0x75,
    VK_F7 = 0x76,
    VK_F8 = 0x77,
    VK_F9 = 0x78,
    VK_F10 = 0x79,
    VK_F11 = 0x7A,
    VK_F12 = 0x7B,
    VK_OTHER = 0xFF,   // a key the shell has no use for
};

enum class Msg : uint8_t {
    create,
    close,        // the window's close button or Alt+F4
    destroy,
    quit,         // the application is asked to end (window system quit, signal)
    activate,     // wparam: 1 focus gained, 0 lost
    keydown,
    keyup,
    syskeydown,   // a key pressed with Alt held, or Alt itself
    move,
    char_input,   // one typed character 32..126 in wparam
    ime_start_composition,
    ime_composition,      // lparam: GCS_COMPSTR with the composition string in text,
                          // or GCS_RESULTSTR with the finished string (both CP932)
    ime_end_composition,
    place_pointer,        // scripted runs: the game's pointer to window pixel (wparam, lparam)
};

// Which string an ime_composition message carries.
inline constexpr uint32_t GCS_COMPSTR = 0x0008;
inline constexpr uint32_t GCS_RESULTSTR = 0x0800;

struct Win_message {
    Msg type = Msg::create;
    int vk = VK_NONE;
    uint32_t wparam = 0;
    bool shift = false;   // Shift was held when the key event happened
    bool repeat = false;  // keyboard auto-repeat
    uint32_t lparam = 0;
    std::string text{};   // CP932 text of the input-method messages
    std::string refused{};  // typed letters CP932 lacks (UTF-8), left out of text
};

} // namespace qv
