/*
 * Fills the settings with their defaults and writes them out as a nested text block. The defaults
 * clear a structure first and then set its fields, with the keyboard and pad bindings set by
 * separate helpers so that either group can be reset alone. Saving builds the whole text in memory
 * through Cfg_writer, turning key and pad codes into names, and only then touches the disk. It
 * writes a temporary file and renames it to the target, and any failure on the way is reported as
 * false.
 */
#include "client/game_cfg.h"

#include "client/key_codes.h"

#include <cstdio>
#include <cstring>
#include <string>

// Sets only the keyboard and mouse bindings and leaves the pad fields as they are. Mouse buttons
// share the code space of the DIK_ keys, offset by INPUT_MOUSE_BUTTON. Button 0 serves both
// attack1 and ok, and button 1 both attack2 and cancel.
void default_keyboard_keys(_KEYCONFIG& k) {
    k.key_left = DIK_A;
    k.key_right = DIK_D;
    k.key_up = DIK_W;
    k.key_down = DIK_S;
    k.key_attack1 = INPUT_MOUSE_BUTTON + 0;
    k.key_attack2 = INPUT_MOUSE_BUTTON + 1;
    k.key_jump = DIK_SPACE;
    k.key_dash = DIK_LSHIFT;
    k.key_autoaim = INPUT_MOUSE_BUTTON + 2;
    k.key_ok = INPUT_MOUSE_BUTTON + 0;
    k.key_cancel = INPUT_MOUSE_BUTTON + 1;
    k.key_attack3 = DIK_E;
    k.key_radiochat = DIK_Q;
    k.key_help = DIK_Z;
}

namespace {
// Sets only the pad fields. reversed_view swaps the sign of both view axes, 3 and 4, and changes
// nothing else: view left is the plus side of axis 3 when false and the minus side when true.
void set_pad_keys(_KEYCONFIG& k, bool reversed_view) {
    k.pad_left = INPUT_AXIS_MINUS + 0;   // STICK_X-
    k.pad_right = INPUT_AXIS_PLUS + 0;   // STICK_X+
    k.pad_up = INPUT_AXIS_MINUS + 1;     // STICK_Y-
    k.pad_down = INPUT_AXIS_PLUS + 1;    // STICK_Y+
    k.pad_view_left = reversed_view ? INPUT_AXIS_MINUS + 3 : INPUT_AXIS_PLUS + 3;
    k.pad_view_right = reversed_view ? INPUT_AXIS_PLUS + 3 : INPUT_AXIS_MINUS + 3;
    k.pad_view_up = reversed_view ? INPUT_AXIS_MINUS + 4 : INPUT_AXIS_PLUS + 4;
    k.pad_view_down = reversed_view ? INPUT_AXIS_PLUS + 4 : INPUT_AXIS_MINUS + 4;
    // Some codes serve two actions: 0 is dash and ok, 1 is autoaim and cancel.
    k.pad_attack1 = 4;
    k.pad_attack2 = 5;
    k.pad_jump = 2;
    k.pad_dash = 0;
    k.pad_autoaim = 1;
    k.pad_ok = 0;
    k.pad_cancel = 1;
    k.pad_attack3 = 6;
    k.pad_radiochat = 3;
    k.pad_help = 7;
    k.pad_tab = 8;
    k.pad_esc = 9;
}
} // namespace

// The view axes come out with the opposite signs to those default_key_config sets, so calling this
// after it turns the view directions round.
void default_pad_keys(_KEYCONFIG& k) { set_pad_keys(k, true); }

void default_key_config(_KEYCONFIG& k) {
    // Clearing has to come first, as it would wipe the bindings set below; fields that are not
    // assigned here stay zero.
    std::memset(&k, 0, sizeof k);
    k.layout = 0;
    set_pad_keys(k, false);
    default_keyboard_keys(k);
    for (int i = 0; i < 10; ++i) {
        // Slots 0 to 8 take the keys 1 to 9 and slot 9 takes the key 0, following the keyboard's
        // row. The messages are numbered from 1, so slot 9 holds message 10.
        k.radio_keys[i] = static_cast<uint8_t>(i == 9 ? DIK_0 : DIK_1 + i);
        k.radio_messages[i] = static_cast<uint8_t>(i + 1);
    }
    k.mouse_sensitivity = 100;
    k.invert_y = 0;
    k.analog_threshold = 32;
}

void Game_cfg_item::set_defaults(_GAMECONFIG& c) {
    // The clearing covers the presets and key bindings too, so their own defaults must be set
    // after it.
    std::memset(&c, 0, sizeof c);
    c.screen_mode = 0;
    c.screen_size = 0;
    c.screen_fps = 1;
    c.screen_textuer = 0;
    c.screen_width = 800;
    c.screen_height = 600;
    for (auto& p : c.presets) p.set_defaults();
    c.bgm = 1;
    c.bgm_volume = 50;
    c.se = 1;
    c.se_volume = 100;
    c.cv = 1;
    c.cv_volume = 100;
    default_key_config(c.keyconfig);
    c.savelog = 0;
    c.backstop = 0;
}

namespace {

// Text of a fixed field up to its NUL (or the whole field).
std::string field_text(const char* field, size_t size) {
    // The search stops at the field's size, so a field filled to its last byte with no NUL is read
    // whole and never past its end.
    const void* nul = std::memchr(field, 0, size);
    return std::string(field, nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : size);
}

class Cfg_writer {
public:
    // The format must hold exactly one %d. Output longer than 127 characters would be cut by
    // snprintf, losing the line's newline, so keep the formats short.
    void line(const char* fmt, int value) {
        char buf[128];
        std::snprintf(buf, sizeof buf, fmt, value);
        text_ += buf;
    }
    void raw(const char* s) { text_ += s; }
    void quoted(const char* key, const std::string& value) {
        text_ += "\t\t\t\t";
        text_ += key;
        text_ += " \"";
        // A double quote would end the value early and corrupt the line: leave it out.
        for (char ch : value)
            if (ch != '"') text_ += ch;
        text_ += "\"\n";
    }
    void pad(const char* key, uint8_t code) {
        // The name is written into a fixed 32-byte buffer, so names from pad_code_to_name must fit
        // it with their NUL; the same holds for key below.
        char name[32];
        pad_code_to_name(name, code);
        quoted(key, name);
    }
    void key(const char* key, uint8_t code) {
        char name[32];
        key_code_to_name(name, code);
        quoted(key, name);
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

} // namespace

bool Game_cfg::save(const _GAMECONFIG& c, const char* path) {
    Cfg_writer w;
    // The key words are the file's format, odd spellings included, and some differ from the field
    // they carry: layout is written as joystick_on and analog_threshold as raxis_min. Renaming one
    // changes what ends up in the file.
    w.raw("\n\n\nGameConfig {\n");
    w.line("\t\tscreen_mode %d\n", c.screen_mode);
    w.line("\t\tscreen_size %d\n", c.screen_size);
    w.line("\t\tscreen_width %d\n", c.screen_width);
    w.line("\t\tscreen_height %d\n", c.screen_height);
    w.line("\t\tscreen_fps %d\n", c.screen_fps);
    w.line("\t\tscreen_textuer %d\n", c.screen_textuer);
    w.line("\t\tsavelog %d\n", c.savelog);
    w.line("\t\tbackstop %d\n", c.backstop);
    w.raw("\t\t\n");
    w.line("\t\tbgm %d\n", c.bgm);
    w.line("\t\tbgm_volume %d\n", c.bgm_volume);
    w.line("\t\tse %d\n", c.se);
    w.line("\t\tse_volume %d\n", c.se_volume);
    w.line("\t\tcv %d\n", c.cv);
    w.line("\t\tcv_volume %d\n", c.cv_volume);
    w.raw("\t\t\n");
    w.raw("\t\tkeyconfig {\n");
    const _KEYCONFIG& k = c.keyconfig;
    w.line("\t\t\t\tjoystick_on %d\n", k.layout);
    w.line("\t\t\t\tmouse_sensitivity %d\n", k.mouse_sensitivity);
    w.line("\t\t\t\tmouse_y-axis_reverse %d\n", k.invert_y);
    w.pad("joysthik_up", k.pad_up);
    w.pad("joysthik_down", k.pad_down);
    w.pad("joysthik_left", k.pad_left);
    w.pad("joysthik_right", k.pad_right);
    w.pad("joysthik_view_up", k.pad_view_up);
    w.pad("joysthik_view_down", k.pad_view_down);
    w.pad("joysthik_view_left", k.pad_view_left);
    w.pad("joysthik_view_right", k.pad_view_right);
    w.pad("joysthik_attack1", k.pad_attack1);
    w.pad("joysthik_attack2", k.pad_attack2);
    w.pad("joysthik_jump", k.pad_jump);
    w.pad("joysthik_dash", k.pad_dash);
    w.pad("joysthik_autoaim", k.pad_autoaim);
    w.pad("joysthik_ok", k.pad_ok);
    w.pad("joysthik_cancel", k.pad_cancel);
    w.pad("joysthik_attack3", k.pad_attack3);
    w.pad("joysthik_radiochat", k.pad_radiochat);
    w.pad("joysthik_help", k.pad_help);
    w.line("\t\t\t\traxis_min %d\n", k.analog_threshold);
    w.pad("joysthik_esc", k.pad_esc);
    w.pad("joysthik_tab", k.pad_tab);
    w.key("keyboad_up", k.key_up);
    w.key("keyboad_down", k.key_down);
    w.key("keyboad_left", k.key_left);
    w.key("keyboad_right", k.key_right);
    w.key("keyboad_attack1", k.key_attack1);
    w.key("keyboad_attack2", k.key_attack2);
    w.key("keyboad_jump", k.key_jump);
    w.key("keyboad_dash", k.key_dash);
    w.key("keyboad_autoaim", k.key_autoaim);
    w.key("keyboad_ok", k.key_ok);
    w.key("keyboad_cancel", k.key_cancel);
    w.key("keyboad_attack3", k.key_attack3);
    w.key("keyboad_radiochat", k.key_radiochat);
    w.key("keyboad_help", k.key_help);
    for (int i = 0; i < 10; ++i) {
        char fmt[48];
        // The format is built in two steps: for i = 3 the doubled percent sign leaves "radiochat_3
        // %d", and line then fills in the message number.
        std::snprintf(fmt, sizeof fmt, "\t\t\t\tradiochat_%d %%d\n", i);
        w.line(fmt, k.radio_messages[i]);
    }
    w.raw("\t\t}\n");
    for (int n = 0; n < 8; ++n) {
        const _NETCONFIG& p = c.presets[n];
        // Unused presets are left out, but the others keep their index: with only 0 and 3 in use
        // the file holds network#0 and network#3.
        if (p.used != 1) continue;
        w.line("\t\tnetwork#%d {\n", n);
        w.quoted("ip_addr", field_text(p.ip_addr, sizeof p.ip_addr));
        w.quoted("password", field_text(p.password, sizeof p.password));
        w.line("\t\t\t\tport %d\n", p.port);
        w.quoted("name", field_text(p.name, sizeof p.name));
        w.line("\t\t\t\tdelay %d\n", p.delay);
        w.line("\t\t\t\tkeyrate %d\n", p.keyrate);
        w.raw("\t\t}\n\t\t\n");
    }
    w.raw("}\nEof\n");

    // Write beside the target and rename, so an interrupted write never leaves a
    // half-written settings file.
    std::string tmp = std::string(path) + ".tmp";
    // Binary mode keeps each newline as the single byte built above, where text mode on Windows
    // would write two.
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    const std::string& text = w.text();
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // because buffered data may only reach the disk, and fail, at this point.
    ok = (std::fclose(f) == 0) && ok;
    // After a failed write the rename is not tried, so incomplete text never takes the target's
    // name; the temporary file is removed in either case.
    if (!ok || std::rename(tmp.c_str(), path) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

bool Game_cfg::load(_GAMECONFIG& settings, const char* path) {
    // The reader arrives with the shared text-block parser; until then the
    // settings keep their defaults, as they do when the file is missing.
    (void)settings;
    (void)path;
    return false;
}
