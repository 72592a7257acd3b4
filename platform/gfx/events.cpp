#include "platform/gfx/events.h"

#include <SDL.h>
#include <charconv>
#include <fstream>
#include <sstream>

namespace qv::gfx {

namespace {

int vk_from_sdl(SDL_Keycode key) {
    switch (key) {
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
    ev.key.keysym.mod = static_cast<Uint16>((e.shift ? KMOD_LSHIFT : 0) | (e.alt ? KMOD_LALT : 0));
    return SDL_PushEvent(&ev) >= 0;
}

void push_window_event(Uint8 kind) {
    SDL_Event ev{};
    ev.type = SDL_WINDOWEVENT;
    ev.window.event = kind;
    SDL_PushEvent(&ev);
}

} // namespace

int vk_from_key_name(const std::string& name) {
    SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
    return key == SDLK_UNKNOWN ? VK_OTHER : vk_from_sdl(key);
}

bool parse_input_script(const std::string& text, std::vector<Scripted_event>& out, std::string& why) {
    out.clear();
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        auto hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string step_text, verb, key;
        if (!(words >> step_text)) continue;
        words >> verb >> key;
        Scripted_event e;
        auto [p, ec] = std::from_chars(step_text.data(), step_text.data() + step_text.size(), e.step);
        bool needs_key = verb == "keydown" || verb == "keyup" || verb == "key";
        bool known = needs_key || verb == "close" || verb == "quit" || verb == "focus" || verb == "blur";
        if (ec != std::errc() || p != step_text.data() + step_text.size() || !known || (needs_key && key.empty()) ||
            (!out.empty() && e.step < out.back().step)) {
            why = "input script line " + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
        e.verb = verb;
        for (;;) {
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
        if (needs_key && SDL_GetKeyFromName(key.c_str()) == SDLK_UNKNOWN) {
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
    if (!parse_input_script(ss.str(), events, why)) return false;
    set_script(std::move(events));
    return true;
}

void Event_pump::set_script(std::vector<Scripted_event> events) {
    script_ = std::move(events);
    next_ = 0;
}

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
        }
    }

    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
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
        default:
            break;
        }
    }
}

} // namespace qv::gfx
