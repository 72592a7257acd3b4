#pragma once
// The event pump: drains the window system's events into window messages, after
// pushing the scripted events (QVN_INPUT_SCRIPT) that are due at this step, so a
// scripted run goes through the same translation as a real keyboard.
#include "platform/gfx/messages.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

union SDL_Event;

namespace qv::gfx {

// One scripted event. Script lines: "<step> <verb> [key]" with verbs keydown, keyup,
// key (down then up), close, quit, focus, blur; key names as the window system names
// them ("F2", "Escape", "Return", "Tab"), optionally prefixed "Shift+" or "Alt+".
// Typed text: "<step> text <UTF-8 text>" (text finished by the input method, or one
// typed character) and "<step> edit [<UTF-8 text>]" (the composition string while
// typing; without text the composition ends); both arrive only while the window
// system's text input is on, as from a real keyboard, and are dropped otherwise.
// The mouse: "<step> mousemove X Y" (pointer to window pixel X, Y), "<step> mousedown
// [button]", "<step> mouseup [button]" (left, right or middle; left when left out) and
// "<step> click X Y"
// (move there, then left button down and up). "<step> pointer X Y" puts the game's
// own pointer at window pixel X, Y at once (a window message, not a motion: where the
// program moved the pointer itself does not matter). "<step> shot NAME" asks for the frame
// drawn at that step to be saved (the pump only hands the name on, see take_shots).
// '#' starts a comment.
struct Scripted_event {
    uint64_t step = 0;
    std::string verb;
    std::string key;      // the key name, the text of text and edit, the mouse button or the shot's name
    bool shift = false;
    bool alt = false;
    int x = 0, y = 0;     // pointer position of mousemove, click and pointer
};

// Every drained window-system event, passed on as it is (the dialog layer takes its
// pointer, keys and text this way).
using Raw_event_hook = void (*)(const SDL_Event& event, void* context);

// Parse a script; false with a message naming the bad line.
bool parse_input_script(const std::string& text, std::vector<Scripted_event>& out, std::string& why);

// Translate a virtual key name to the shell's key code (VK_OTHER when unknown).
int vk_from_key_name(const std::string& name);

// UTF-8 text from the window system as CP932: control characters and characters that
// CP932 cannot hold are dropped; the latter are added to *refused (UTF-8) when given.
std::string typed_text_to_cp932(std::string_view utf8, std::string* refused = nullptr);

class Event_pump {
public:
    bool load_script_file(const std::string& path, std::string& why);
    void set_script(std::vector<Scripted_event> events);
    // Push the scripted events due at or before `step`, then drain every pending event.
    void pump(uint64_t step, std::vector<Win_message>& out);
    bool script_done() const { return next_ >= script_.size(); }
    // The names of the shot lines pumped since the last call, in script order.
    std::vector<std::string> take_shots();
    // Install (or, with null, remove) the hook that sees every drained event.
    void set_raw_event_hook(Raw_event_hook hook, void* context);

private:
    // Every pending window-system event, translated into out.
    void drain(std::vector<Win_message>& out);

    std::vector<Scripted_event> script_;
    size_t next_ = 0;
    bool composing_ = false;   // a composition string is being shown
    Raw_event_hook raw_hook_ = nullptr;
    void* raw_context_ = nullptr;
    int pointer_x_ = 0, pointer_y_ = 0;   // where scripted mouse events left the pointer
    std::vector<std::string> shots_;      // shot lines due, not yet taken
};

} // namespace qv::gfx
