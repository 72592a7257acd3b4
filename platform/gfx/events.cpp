/*
 * Translates SDL events into the Win_message records the game reads, and plays scripted input
 * along the same path. A script is parsed in full into a list ordered by step; pump then pushes
 * the due keys, text, mouse and window events onto SDL's own queue, and drain empties that queue,
 * scripted and real input alike. Screenshot names and pointer placements bypass the queue. The
 * pump keeps the script position, the last scripted mouse position and whether a composition is
 * open from one call to the next.
 */
#include "platform/gfx/events.h"

#include "platform/input/sdl_input.h"
#include "platform/os/cp932.h"

#include <SDL.h>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qv::gfx {

namespace {

// Left and right modifiers share one code, and keypad Enter is the same as Return. Letters and
// digits have no entry and give VK_OTHER; what they type arrives through the text events instead.
int vk_from_sdl(SDL_Keycode key) {
    switch (key) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_LGUI: return VK_LWIN;
    default: break;
    }
    // Works by offset because both ranges run without gaps: F5 is VK_F1 + 4.
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + static_cast<int>(key - SDLK_F1);
    return VK_OTHER;
}

bool push_key(const Scripted_event& e, bool down) {
    SDL_Keycode key = SDL_GetKeyFromName(e.key.c_str());
    if (key == SDLK_UNKNOWN) return false;
    SDL_Event ev{};
    ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.key.keysym.sym = key;
    ev.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    // The modifiers travel inside the key event, and drain reads them from there, so "Shift+F5"
    // needs no separate Shift press.
    ev.key.keysym.mod = static_cast<Uint16>((e.shift ? KMOD_LSHIFT : 0) | (e.alt ? KMOD_LALT : 0));
    return SDL_PushEvent(&ev) >= 0;
}

// Length of the UTF-8 sequence led by b (1 for a stray continuation byte).
size_t utf8_sequence_length(uint8_t b) {
    // Tested from the highest lead byte down, so one lower bound is enough for each length: 0xE3
    // gives 3. The result is at least 1, which keeps the callers' loops moving.
    if (b >= 0xF0) return 4;
    if (b >= 0xE0) return 3;
    if (b >= 0xC0) return 2;
    return 1;
}

// Copies text into an event's fixed text field, cut on a UTF-8 character boundary.
void copy_event_text(char* field, size_t field_size, const std::string& text) {
    size_t n = 0;
    while (n < text.size()) {
        size_t len = utf8_sequence_length(static_cast<uint8_t>(text[n]));
        // One byte is kept for the terminator. A 32-byte field takes ten 3-byte characters (30
        // bytes); an eleventh would need 33, so the copy stops there. A sequence cut short at the
        // end of the text is left out too.
        if (n + len > text.size() || n + len > field_size - 1) break;
        n += len;
    }
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// Typed text as a keyboard gives it: only while the window system's text input is on.
// With text input off a real keyboard types nothing, and neither does the script, so
// a scripted run meets an entry that stopped listening as a player would.
void push_text(const Scripted_event& e) {
    if (!SDL_IsTextInputActive()) return;
    SDL_Event ev{};
    if (e.verb == "text") {
        ev.type = SDL_TEXTINPUT;
        copy_event_text(ev.text.text, sizeof ev.text.text, e.key);
    } else {
        ev.type = SDL_TEXTEDITING;
        copy_event_text(ev.edit.text, sizeof ev.edit.text, e.key);
        ev.edit.start = 0;
        ev.edit.length = static_cast<Sint32>(std::strlen(ev.edit.text));
    }
    SDL_PushEvent(&ev);
}

// SDL's number of a scripted mouse button name; 0 for an unknown name.
Uint8 mouse_button_of(const std::string& name) {
    // A button line with no name means the left button. The parser relies on the 0 below to reject
    // a misspelt one.
    if (name.empty() || name == "left") return SDL_BUTTON_LEFT;
    if (name == "right") return SDL_BUTTON_RIGHT;
    if (name == "middle") return SDL_BUTTON_MIDDLE;
    return 0;
}

void push_mouse_motion(int x, int y, int from_x, int from_y) {
    SDL_Event ev{};
    ev.type = SDL_MOUSEMOTION;
    ev.motion.x = x;
    ev.motion.y = y;
    // Relative motion is measured from the previous scripted position: going from (100, 50) to
    // (120, 40) gives 20 and -10.
    ev.motion.xrel = x - from_x;
    ev.motion.yrel = y - from_y;
    SDL_PushEvent(&ev);
}

void push_mouse_button(Uint8 button, bool down, int x, int y) {
    SDL_Event ev{};
    ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    ev.button.button = button;
    ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.button.clicks = 1;
    ev.button.x = x;
    ev.button.y = y;
    SDL_PushEvent(&ev);
}

void push_window_event(Uint8 kind) {
    SDL_Event ev{};
    ev.type = SDL_WINDOWEVENT;
    ev.window.event = kind;
    SDL_PushEvent(&ev);
}

} // namespace

// Converts one whole character at a time, so a character the code page lacks is left out alone and
// the rest survives. Such characters are appended to refused, still in UTF-8, when the caller
// passes it.
std::string typed_text_to_cp932(std::string_view utf8, std::string* refused) {
    std::string out, one;
    size_t i = 0;
    while (i < utf8.size()) {
        const uint8_t b = static_cast<uint8_t>(utf8[i]);
        size_t len = utf8_sequence_length(b);
        // A sequence cut off at the end stops the loop; what was converted before it is still
        // returned.
        if (i + len > utf8.size()) break;
        std::string_view ch = utf8.substr(i, len);
        i += len;
        // Control characters are dropped without being reported as refused.
        if (b < 0x20 || b == 0x7F) continue;
        if (qv::utf8_to_cp932(ch, one)) out += one;
        else if (refused) *refused += ch;
    }
    return out;
}

// VK_OTHER is the answer both for a name SDL does not know and for a known key without a code of
// its own.
int vk_from_key_name(const std::string& name) {
    SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
    return key == SDLK_UNKNOWN ? VK_OTHER : vk_from_sdl(key);
}

// Each line is a step, a verb and the verb's arguments: "120 keydown Shift+F5" becomes step 120,
// shift set, key "F5". The first bad line ends the parse with its number in why, leaving the
// events read so far in out.
bool parse_input_script(const std::string& text, std::vector<Scripted_event>& out, std::string& why) {
    out.clear();
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        auto hash = line.find('#');
        // The comment is cut before the verb is known, so scripted text cannot contain '#'.
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string step_text, verb, key;
        if (!(words >> step_text)) continue;
        words >> verb;
        const bool typed = verb == "text" || verb == "edit";
        const bool pointer = verb == "mousemove" || verb == "click" || verb == "pointer";
        const bool button = verb == "mousedown" || verb == "mouseup";
        const bool shot = verb == "shot";
        Scripted_event e;
        bool args_ok = true;
        if (typed) {
            // The rest of the line, after one separating space, is the text.
            std::getline(words, key);
            // Only the separator goes; further leading spaces belong to the text.
            if (!key.empty() && key[0] == ' ') key.erase(0, 1);
        } else if (pointer) {
            args_ok = static_cast<bool>(words >> e.x >> e.y);
        } else {
            words >> key;
            if (button) args_ok = mouse_button_of(key) != 0;
            if (shot) args_ok = !key.empty();
        }
        auto [p, ec] = std::from_chars(step_text.data(), step_text.data() + step_text.size(), e.step);
        // "edit" is left out because an empty one is valid: it ends the composition in drain.
        bool needs_key = verb == "keydown" || verb == "keyup" || verb == "key" || verb == "text";
        bool known = needs_key || typed || pointer || button || shot || verb == "close" || verb == "quit" ||
                     verb == "focus" || verb == "blur";
        // The end-pointer test rejects a step such as "12a". Steps may repeat but not go down,
        // since pump stops at the first event that is not yet due.
        if (ec != std::errc() || p != step_text.data() + step_text.size() || !known || !args_ok ||
            (needs_key && key.empty()) || (!out.empty() && e.step < out.back().step)) {
            why = "input script line " + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
        e.verb = verb;
        // Prefixes are accepted in either order, so "Alt+Shift+F4" sets both flags and leaves
        // "F4". Typed text is kept out, or a text starting with "Shift+" would lose it.
        while (!typed && !pointer && !button && !shot) {
            if (key.rfind("Shift+", 0) == 0) {
                e.shift = true;
                key.erase(0, 6);
            } else if (key.rfind("Alt+", 0) == 0) {
                e.alt = true;
                key.erase(0, 4);
            } else {
                break;
            }
        }
        e.key = key;
        // Checked at load time because pump ignores push_key's result, and a bad name would
        // otherwise do nothing at its step.
        if (needs_key && !typed && SDL_GetKeyFromName(key.c_str()) == SDLK_UNKNOWN) {
            why = "input script line " + std::to_string(number) + ": unknown key \"" + key + "\"";
            return false;
        }
        out.push_back(e);
    }
    return true;
}

bool Event_pump::load_script_file(const std::string& path, std::string& why) {
    std::ifstream f(path);
    if (!f) {
        why = "input script: cannot open " + path;
        return false;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    std::vector<Scripted_event> events;
    // Parsed into a local list, so a script that fails to load leaves the current one in place.
    if (!parse_input_script(ss.str(), events, why)) return false;
    set_script(std::move(events));
    return true;
}

void Event_pump::set_script(std::vector<Scripted_event> events) {
    script_ = std::move(events);
    next_ = 0;
}

// The swap empties the pending list, so each name is handed out once.
std::vector<std::string> Event_pump::take_shots() {
    std::vector<std::string> out;
    out.swap(shots_);
    return out;
}

void Event_pump::set_raw_event_hook(Raw_event_hook hook, void* context) {
    raw_hook_ = hook;
    raw_context_ = hook ? context : nullptr;
}

// Delivers every event due by this step, including those of steps that were skipped: with events
// at 3 and 5, pump(4) delivers the first and pump(5) the second. Messages are appended to out,
// which is not cleared.
void Event_pump::pump(uint64_t step, std::vector<Win_message>& out) {
    while (next_ < script_.size() && script_[next_].step <= step) {
        const Scripted_event& e = script_[next_++];
        if (e.verb == "keydown") {
            push_key(e, true);
        } else if (e.verb == "keyup") {
            push_key(e, false);
        } else if (e.verb == "key") {
            push_key(e, true);
            push_key(e, false);
        } else if (e.verb == "close") {
            push_window_event(SDL_WINDOWEVENT_CLOSE);
        } else if (e.verb == "quit") {
            SDL_Event ev{};
            ev.type = SDL_QUIT;
            SDL_PushEvent(&ev);
        } else if (e.verb == "focus") {
            push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
        } else if (e.verb == "blur") {
            push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
        } else if (e.verb == "text" || e.verb == "edit") {
            push_text(e);
        } else if (e.verb == "mousemove" || e.verb == "click") {
            // A click moves the mouse first, so the button events follow a motion to the same
            // place. The position is remembered for mousedown and mouseup, which carry no
            // coordinates.
            push_mouse_motion(e.x, e.y, pointer_x_, pointer_y_);
            pointer_x_ = e.x;
            pointer_y_ = e.y;
            if (e.verb == "click") {
                push_mouse_button(SDL_BUTTON_LEFT, true, e.x, e.y);
                push_mouse_button(SDL_BUTTON_LEFT, false, e.x, e.y);
            }
        } else if (e.verb == "mousedown" || e.verb == "mouseup") {
            push_mouse_button(mouse_button_of(e.key), e.verb == "mousedown", pointer_x_, pointer_y_);
        } else if (e.verb == "shot") {
            shots_.push_back(e.key);
        } else if (e.verb == "pointer") {
            // The game's pointer put at a window position: the events pushed before it
            // are passed on first, so the script's order holds.
            drain(out);
            Win_message m;
            m.type = Msg::place_pointer;
            // A negative coordinate wraps here, -1 becoming 0xFFFFFFFF, so the reader has to cast
            // back to a signed type.
            m.wparam = static_cast<uint32_t>(e.x);
            m.lparam = static_cast<uint32_t>(e.y);
            out.push_back(m);
        }
    }
    // Runs even when no scripted event was due, as this is also how real input gets through.
    drain(out);
}

void Event_pump::drain(std::vector<Win_message>& out) {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        // The input devices see every event, scripted ones included; so does the hook.
        qv::input::feed_input_event(ev);
        if (raw_hook_) raw_hook_(ev, raw_context_);
        Win_message m;
        switch (ev.type) {
        case SDL_QUIT:
            m.type = Msg::quit;
            out.push_back(m);
            break;
        case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
                m.type = Msg::close;
                out.push_back(m);
            } else if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                       ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                m.type = Msg::activate;
                m.wparam = ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ? 1 : 0;
                out.push_back(m);
            } else if (ev.window.event == SDL_WINDOWEVENT_MOVED) {
                m.type = Msg::move;
                out.push_back(m);
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            m.vk = vk_from_sdl(ev.key.keysym.sym);
            m.shift = (ev.key.keysym.mod & KMOD_SHIFT) != 0;
            m.repeat = ev.key.repeat != 0;
            // The Alt key itself counts as held, so pressing it alone is a system key whatever its
            // modifier flags say.
            bool alt = (ev.key.keysym.mod & KMOD_ALT) != 0 || m.vk == VK_MENU;
            if (ev.type == SDL_KEYUP) {
                m.type = Msg::keyup;
            } else {
                // Keys pressed with Alt held, and F10, come as system keys.
                m.type = (alt || m.vk == VK_F10) ? Msg::syskeydown : Msg::keydown;
            }
            out.push_back(m);
            break;
        }
        case SDL_TEXTEDITING:
            // The composition string while typing; an empty one ends the composition.
            if (ev.edit.text[0] != '\0') {
                // The start message is sent once per composition: two non-empty edits and then an
                // empty one give start, composition, composition, end.
                if (!composing_) {
                    composing_ = true;
                    m.type = Msg::ime_start_composition;
                    out.push_back(m);
                }
                m.type = Msg::ime_composition;
                m.lparam = GCS_COMPSTR;
                m.text = typed_text_to_cp932(ev.edit.text);
                out.push_back(m);
            } else if (composing_) {
                composing_ = false;
                m.type = Msg::ime_end_composition;
                out.push_back(m);
            }
            break;
        case SDL_TEXTINPUT: {
            const char* t = ev.text.text;
            // Printable ASCII only. During a composition even a single letter takes the path
            // below, so that it arrives as the result and closes the composition.
            const bool one_char = t[0] >= 0x20 && t[0] <= 0x7E && t[1] == '\0';
            if (one_char && !composing_) {
                // A plain typed character, as a keyboard without an input method gives it.
                m.type = Msg::char_input;
                m.wparam = static_cast<uint8_t>(t[0]);
                out.push_back(m);
                break;
            }
            m.type = Msg::ime_composition;
            m.lparam = GCS_RESULTSTR;
            m.text = typed_text_to_cp932(t, &m.refused);
            out.push_back(m);
            // The result goes out before the end message. Text that arrives with no composition
            // open, such as one accented letter, gives a result without a start or an end.
            if (composing_) {
                composing_ = false;
                Win_message end;
                end.type = Msg::ime_end_composition;
                out.push_back(end);
            }
            break;
        }
        // Mouse events yield no message; the input devices and the hook have already had them
        // above.
        default:
            break;
        }
    }
}

} // namespace qv::gfx
