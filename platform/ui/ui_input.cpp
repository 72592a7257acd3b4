/*
 * Turns window-system events into small queued records, then replays them into the widget
 * library's input state one frame at a time. Events are taken as they are pumped; apply, called
 * once before a frame, consumes records from the front until one would hide a change the frame has
 * yet to see. That record and those behind it stay queued in order. The key map lets the library
 * find its own keys in the state that apply indexes by scan code.
 */
#include "platform/ui/ui_local.h"

#include <SDL.h>

namespace qv::ui {

void Input_queue::take(const SDL_Event& e) {
    Pending p{};
    switch (e.type) {
    case SDL_MOUSEMOTION:
        p.kind = Kind::pointer;
        p.a = e.motion.x;
        p.b = e.motion.y;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // The library counts left, right, middle, then the side buttons.
        int button = -1;
        switch (e.button.button) {
        case SDL_BUTTON_LEFT: button = 0; break;
        case SDL_BUTTON_RIGHT: button = 1; break;
        case SDL_BUTTON_MIDDLE: button = 2; break;
        case SDL_BUTTON_X1: button = 3; break;
        case SDL_BUTTON_X2: button = 4; break;
        // Other buttons have no slot in apply's five-entry array, so nothing is queued for them,
        // not even the position.
        default: return;
        }
        // A button event also says where the pointer is.
        queue_.push_back(Pending{Kind::pointer, e.button.x, e.button.y, 0, {}});
        p.kind = Kind::button;
        p.a = button;
        p.b = e.type == SDL_MOUSEBUTTONDOWN ? 1 : 0;
        break;
    }
    case SDL_MOUSEWHEEL:
        p.kind = Kind::wheel;
        p.a = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // apply uses the scan code as an index into KeysDown without a check, so the bound has to
        // hold here.
        if (e.key.keysym.scancode < 0 || e.key.keysym.scancode >= 512) return;
        p.kind = Kind::key;
        p.a = e.key.keysym.scancode;
        p.b = e.type == SDL_KEYDOWN ? 1 : 0;
        p.modifiers = e.key.keysym.mod;
        break;
    case SDL_TEXTINPUT:
        p.kind = Kind::text;
        // Copies the characters into the record, because the event's own buffer need not last
        // until the frame.
        p.text = e.text.text;
        break;
    default:
        return;
    }
    queue_.push_back(std::move(p));
}

// A press and release at one spot queue pointer, down, pointer, up. The first call applies the
// pointer and the down, then stops at the second pointer; the next call applies the rest. Stopping
// ends the whole pass, so later records cannot overtake the one held back.
void Input_queue::apply(ImGuiIO& io) {
    // Buttons and keys already changed in this frame: a second change waits for the next.
    bool button_changed[5] = {};
    std::vector<int> keys_changed;
    while (!queue_.empty()) {
        Pending& p = queue_.front();
        if (p.kind == Kind::button) {
            if (button_changed[p.a]) break;
            button_changed[p.a] = true;
            io.MouseDown[p.a] = p.b != 0;
        } else if (p.kind == Kind::key) {
            bool seen = false;
            for (int k : keys_changed) seen = seen || k == p.a;
            if (seen) break;
            keys_changed.push_back(p.a);
            io.KeysDown[p.a] = p.b != 0;
            // The modifiers come from the moment of the key event, not from the time of the frame.
            io.KeyCtrl = (p.modifiers & KMOD_CTRL) != 0;
            io.KeyShift = (p.modifiers & KMOD_SHIFT) != 0;
            io.KeyAlt = (p.modifiers & KMOD_ALT) != 0;
        } else if (p.kind == Kind::pointer) {
            // A move after a button change in this frame would move the click away.
            bool any_button = false;
            for (bool b : button_changed) any_button = any_button || b;
            if (any_button) break;
            io.MousePos = ImVec2(static_cast<float>(p.a), static_cast<float>(p.b));
        } else if (p.kind == Kind::wheel) {
            // Adds up, so several wheel events in one frame all count.
            io.MouseWheel += static_cast<float>(p.a);
        } else {
            io.AddInputCharactersUTF8(p.text.c_str());
        }
        queue_.pop_front();
    }
}

// Forgets queued events only; buttons and keys already set as down in the library's state stay as
// they are.
void Input_queue::clear() { queue_.clear(); }

void install_key_map(ImGuiIO& io) {
    io.KeyMap[ImGuiKey_Tab] = SDL_SCANCODE_TAB;
    io.KeyMap[ImGuiKey_LeftArrow] = SDL_SCANCODE_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = SDL_SCANCODE_RIGHT;
    io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
    io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
    io.KeyMap[ImGuiKey_PageUp] = SDL_SCANCODE_PAGEUP;
    io.KeyMap[ImGuiKey_PageDown] = SDL_SCANCODE_PAGEDOWN;
    io.KeyMap[ImGuiKey_Home] = SDL_SCANCODE_HOME;
    io.KeyMap[ImGuiKey_End] = SDL_SCANCODE_END;
    io.KeyMap[ImGuiKey_Insert] = SDL_SCANCODE_INSERT;
    io.KeyMap[ImGuiKey_Delete] = SDL_SCANCODE_DELETE;
    io.KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
    io.KeyMap[ImGuiKey_Space] = SDL_SCANCODE_SPACE;
    io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
    io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
    io.KeyMap[ImGuiKey_KeyPadEnter] = SDL_SCANCODE_KP_ENTER;
    io.KeyMap[ImGuiKey_A] = SDL_SCANCODE_A;
    io.KeyMap[ImGuiKey_C] = SDL_SCANCODE_C;
    io.KeyMap[ImGuiKey_V] = SDL_SCANCODE_V;
    io.KeyMap[ImGuiKey_X] = SDL_SCANCODE_X;
    io.KeyMap[ImGuiKey_Y] = SDL_SCANCODE_Y;
    io.KeyMap[ImGuiKey_Z] = SDL_SCANCODE_Z;
}

} // namespace qv::ui
