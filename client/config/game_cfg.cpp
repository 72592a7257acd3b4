/*
 * Turns the game's settings into a text file and back, with defaults for what the file lacks and a
 * range check before loaded values are handed out. Saving builds the whole text in memory and then
 * replaces the file in one step. Loading starts from defaults held in the parser objects, cuts the
 * text into lines and passes them through nested parsers: the outer one admits the GameConfig
 * block, whose parser takes plain settings and hands keyconfig and network# blocks to parsers of
 * their own. Names nobody knows are gathered on the way and reported together, and file_state
 * records how the load went.
 */
#include "client/config/game_cfg.h"

#include "client/config/key_codes.h"
#include "data/file_io.h"
#include "data/number_parse.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"

#include <algorithm>
#include <iterator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Sets only the keyboard and mouse bindings, so it can reset that half of a config while the pad
// bindings stay. Keys and mouse buttons share one code field: a mouse button is INPUT_MOUSE_BUTTON
// plus its index.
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
// reversed_view swaps the sign on both view axes and touches nothing else: pad_view_left is the
// minus side of axis 3 when it is true and the plus side when it is false.
void set_pad_keys(_KEYCONFIG& k, bool reversed_view) {
    k.pad_left = INPUT_AXIS_MINUS + 0;   // STICK_X-
    k.pad_right = INPUT_AXIS_PLUS + 0;   // STICK_X+
    k.pad_up = INPUT_AXIS_MINUS + 1;     // STICK_Y-
    k.pad_down = INPUT_AXIS_PLUS + 1;    // STICK_Y+
    k.pad_view_left = reversed_view ? INPUT_AXIS_MINUS + 3 : INPUT_AXIS_PLUS + 3;
    k.pad_view_right = reversed_view ? INPUT_AXIS_PLUS + 3 : INPUT_AXIS_MINUS + 3;
    k.pad_view_up = reversed_view ? INPUT_AXIS_MINUS + 4 : INPUT_AXIS_PLUS + 4;
    k.pad_view_down = reversed_view ? INPUT_AXIS_PLUS + 4 : INPUT_AXIS_MINUS + 4;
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

// Takes the reversed view axes, while default_key_config below takes the others, so the two do not
// give the same four view bindings.
void default_pad_keys(_KEYCONFIG& k) { set_pad_keys(k, true); }

// The clearing has to come first, as the two setters fill only their own bindings and whatever
// neither they nor the lines below set must end up zero.
void default_key_config(_KEYCONFIG& k) {
    std::memset(&k, 0, sizeof k);
    k.layout = 0;
    set_pad_keys(k, false);
    default_keyboard_keys(k);
    for (int i = 0; i < 10; ++i) {
        // i = 0 gives DIK_1 with message 1, and i = 9 gives DIK_0 with message 10. The file holds
        // only the messages, so after a load radio_keys are still the ones set here.
        k.radio_keys[i] = static_cast<uint8_t>(i == 9 ? DIK_0 : DIK_1 + i);
        k.radio_messages[i] = static_cast<uint8_t>(i + 1);
    }
    k.mouse_sensitivity = 100;
    k.invert_y = 0;
    k.analog_threshold = 32;
}

// validate_game_config takes its fallbacks from here, so a default changed here must stay inside
// the range checked there; otherwise the replacement value would itself be out of range.
void Game_cfg_item::set_defaults(_GAMECONFIG& c) {
    std::memset(&c, 0, sizeof c);
    c.screen_mode = 0;
    c.screen_size = 0;
    c.screen_fps = 1;
    c.screen_textuer = 0;
    c.screen_width = 800;
    c.screen_height = 600;
    // After the clearing above, which would otherwise wipe the presets' own defaults.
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
    // The search is bounded by the field size because a field filled to its last byte has no NUL.
    const void* nul = std::memchr(field, 0, size);
    return std::string(field, nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : size);
}

// Collects the settings text in memory, so that save has one finished block to write and no file
// is touched while the text is being built.
class Cfg_writer {
public:
    // fmt must hold exactly one %d. A result longer than 127 characters would be cut without
    // notice, losing its newline and running into the next line.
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
    // Bindings are stored by name, not by number; cfg_input_name turns the name back into the code
    // through the matching table.
    void pad(const char* key, uint8_t code) {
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

// Returns false both when the target must not be replaced and when the write fails; in either case
// a line on the console says why.
bool Game_cfg::save(const _GAMECONFIG& c, const char* path) {
    // A file the player made read-only, or something that is not a file, is left as
    // it is: writing beside it and renaming would replace it.
    const qv::Write_refusal refusal = qv::write_refusal(path);
    // Set anew on each call and true for both refusals below, so it goes back to false once the
    // file can be written again.
    read_only_refused = refusal != qv::Write_refusal::none;
    if (refusal == qv::Write_refusal::read_only) {
        qv::console_printf("%s is read-only: it is not written, and the settings of this run are not saved\n", path);
        return false;
    }
    if (refusal == qv::Write_refusal::not_regular) {
        qv::console_printf("%s is not a regular file: it is not written, and the settings of this run are not saved\n",
                           path);
        return false;
    }
    Cfg_writer w;
    // The block name must be the one Game_cfg::open_block looks for; under another name the next
    // load would find no settings at all.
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
    // The spelling of these names is part of the file format. They must match PAD_KEYS and
    // KEYBOARD_KEYS letter for letter: correcting one on this side alone would make the reader
    // report it as unknown and leave that binding at its default.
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
        // The doubled percent sign survives this call as a single one for line to fill: i = 3
        // gives the format "radiochat_3 %d".
        std::snprintf(fmt, sizeof fmt, "\t\t\t\tradiochat_%d %%d\n", i);
        w.line(fmt, k.radio_messages[i]);
    }
    w.raw("\t\t}\n");
    for (int n = 0; n < 8; ++n) {
        const _NETCONFIG& p = c.presets[n];
        // The slot number goes into the block name, so gaps survive a save and load: with slots 0
        // and 3 in use the file holds network#0 and network#3, and the others come back unused.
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
    // The closing brace matters to the next load, which treats a GameConfig block without one as a
    // file that was cut off.
    w.raw("}\nEof\n");

    // Written beside the target, flushed to the disk and renamed over it, so that an
    // interrupted write or a crash never leaves a half-written settings file. The file
    // keeps its mode; made anew it is its owner's alone, as it holds passwords.
    const std::string& text = w.text();
    std::string error;
    if (!qv::write_file_replacing(path, text.data(), text.size(), error, qv::New_file_access::owner_only)) {
        qv::console_printf("%s could not be written: %s\n", path, error.c_str());
        return false;
    }
    return true;
}

namespace {

// A settings number as the file gives it: the leading decimal integer. A value
// without one, or too big for 32 bits, is refused with one line and the field keeps
// what it holds (the default, unless the key came earlier in the file).
bool cfg_number(std::string_view key, std::string_view value, int32_t& out) {
    if (qv::parse_int32(value, out)) return true;
    // The views have no terminator, so their lengths are passed along; the value is shown up to 40
    // bytes to keep a damaged line from flooding the console.
    qv::console_printf("game.cfg: %.*s %.*s is not a 32-bit number; the default stays\n", int(key.size()), key.data(),
                       int(std::min<size_t>(value.size(), 40)), value.data());
    return false;
}

// A number for a one-byte field, checked on its full value: a value outside 0..255
// is refused rather than cut to its low eight bits (300 would become 44). The
// narrower range of each field is checked afterwards by validate_game_config.
void cfg_byte(std::string_view key, std::string_view value, uint8_t& out) {
    int32_t v = 0;
    if (!cfg_number(key, value, v)) return;
    if (v < 0 || v > 255) {
        qv::console_printf("game.cfg: %.*s %d is out of range (0 to 255); the default stays\n", int(key.size()),
                           key.data(), v);
        return;
    }
    out = static_cast<uint8_t>(v);
}

// The value for a 32-bit field of a packed record (no reference can bind to one):
// the number read, or the field's current value when the number is refused.
int32_t cfg_int(std::string_view key, std::string_view value, int32_t current) {
    cfg_number(key, value, current);
    return current;
}

// Copy quoted text into a 32-byte text field: at most 31 bytes, always terminated.
// A value holding a double quote of its own could not be written back intact: it is
// refused and the field keeps its value.
void cfg_text(const char* key, char (&field)[32], std::string_view token) {
    // Two quotes are the enclosing pair. A token such as "a"b" counts three, so one belongs to the
    // value itself.
    if (std::count(token.begin(), token.end(), '"') > 2) {
        qv::console_printf("game.cfg: %s holds a double quote; the value is not used\n", key);
        return;
    }
    qv::cp932_copy_field(field, sizeof field, quoted_text(token));
}

// A name or value from the file as a line shows it: at most 40 bytes, in UTF-8.
std::string shown_text(std::string_view text) { return qv::cp932_to_utf8(text.substr(0, qv::cp932_cut_length(text, 40))); }

// Only records the name. Printing waits until the whole file is read, so that many bad lines still
// make one message.
void unknown_name(Cfg_unknown_names& unknown, std::string_view name, const char* kind) {
    unknown.push_back(shown_text(name) + " is not a " + kind + " name");
}

// The code of a gamepad or keyboard name. "-", which the writer gives a code without
// a name, reads as the table's code for no name (255 on the pad, 0 on the keyboard).
// A name no table knows is refused (named among the unknown names) and the entry
// keeps its code, rather than silently losing or moving the binding.
void cfg_input_name(std::string_view key, std::string_view value, bool pad, uint8_t& entry,
                    Cfg_unknown_names& unknown) {
    const std::string name = quoted_text(value);
    const uint8_t code = pad ? pad_name_to_code(name.c_str()) : key_name_to_code(name.c_str());
    // A failed lookup and the name "-" give the same code, so the text has to tell them apart: "-"
    // is stored as no binding, while a misspelt name with that code falls through and is reported.
    if (code != (pad ? INPUT_NONE : 0) || name == "-") {
        entry = code;
        return;
    }
    unknown.push_back(shown_text(key) + " \"" + shown_text(name) + "\" is not a " + (pad ? "gamepad" : "key") +
                      " name");
}

// The one line naming the unknown names (the first eight, then how many more), what
// becomes of them and what becomes of the file (ending).
std::string unknown_names_line(const std::string& source, const Cfg_unknown_names& names, const std::string& ending) {
    // With ten names the line lists eight and adds "; and 2 more". The callers check that there is
    // at least one name; the ending goes before the newline so that the fate of the file stands in
    // the same line.
    constexpr size_t NAMED = 8;
    std::string line = source + ": ";
    for (size_t i = 0; i < names.size() && i < NAMED; ++i) line += (i ? "; " : "") + names[i];
    if (names.size() > NAMED) line += "; and " + std::to_string(names.size() - NAMED) + " more";
    line += names.size() == 1 ? ": the line is not used (the settings keep their values)"
                              : ": these lines are not used (the settings keep their values)";
    return line + ending + "\n";
}

// Ties a setting's name to the byte offset of its field in a record. The field must be one byte
// wide, since it is written through a uint8_t; a wider one would have just one of its bytes
// changed.
struct Byte_key {
    const char* key;
    size_t offset;
};

// True means the name was found, even if cfg_byte then refused the value, so that a bad number is
// not reported a second time as an unknown name. The caller must have checked that t holds two
// tokens, and record must be the type the table's offsets were taken from.
bool set_byte_key(const Byte_key* table, size_t n, void* record, const Token_list& t) {
    for (size_t i = 0; i < n; ++i) {
        if (t[0] == table[i].key) {
            cfg_byte(t[0], t[1], static_cast<uint8_t*>(record)[table[i].offset]);
            return true;
        }
    }
    return false;
}

#define QV_KEY(name, field, rec) {name, offsetof(rec, field)}

// One-byte fields of _GAMECONFIG only. The screen width and height are 32-bit and are read by name
// in Game_cfg_item::read_line instead.
constexpr Byte_key CONFIG_BYTES[] = {
    QV_KEY("screen_mode", screen_mode, _GAMECONFIG), QV_KEY("screen_size", screen_size, _GAMECONFIG),
    QV_KEY("screen_fps", screen_fps, _GAMECONFIG),   QV_KEY("screen_textuer", screen_textuer, _GAMECONFIG),
    QV_KEY("savelog", savelog, _GAMECONFIG),         QV_KEY("backstop", backstop, _GAMECONFIG),
    QV_KEY("bgm", bgm, _GAMECONFIG),                 QV_KEY("bgm_volume", bgm_volume, _GAMECONFIG),
    QV_KEY("se", se, _GAMECONFIG),                   QV_KEY("se_volume", se_volume, _GAMECONFIG),
    QV_KEY("cv", cv, _GAMECONFIG),                   QV_KEY("cv_volume", cv_volume, _GAMECONFIG),
};

// Key settings whose value is a number. The bindings, whose value is a name, have the two tables
// below.
constexpr Byte_key KEY_BYTES[] = {
    QV_KEY("joystick_on", layout, _KEYCONFIG),
    QV_KEY("mouse_sensitivity", mouse_sensitivity, _KEYCONFIG),
    QV_KEY("mouse_y-axis_reverse", invert_y, _KEYCONFIG),
};

// Kept apart from the keyboard table because the table that holds the setting decides which set of
// names its value is looked up in.
constexpr Byte_key PAD_KEYS[] = {
    QV_KEY("joysthik_left", pad_left, _KEYCONFIG),           QV_KEY("joysthik_right", pad_right, _KEYCONFIG),
    QV_KEY("joysthik_up", pad_up, _KEYCONFIG),               QV_KEY("joysthik_down", pad_down, _KEYCONFIG),
    QV_KEY("joysthik_view_left", pad_view_left, _KEYCONFIG), QV_KEY("joysthik_view_right", pad_view_right, _KEYCONFIG),
    QV_KEY("joysthik_view_up", pad_view_up, _KEYCONFIG),     QV_KEY("joysthik_view_down", pad_view_down, _KEYCONFIG),
    QV_KEY("joysthik_attack1", pad_attack1, _KEYCONFIG),     QV_KEY("joysthik_attack2", pad_attack2, _KEYCONFIG),
    QV_KEY("joysthik_jump", pad_jump, _KEYCONFIG),           QV_KEY("joysthik_dash", pad_dash, _KEYCONFIG),
    QV_KEY("joysthik_autoaim", pad_autoaim, _KEYCONFIG),     QV_KEY("joysthik_ok", pad_ok, _KEYCONFIG),
    QV_KEY("joysthik_cancel", pad_cancel, _KEYCONFIG),       QV_KEY("joysthik_attack3", pad_attack3, _KEYCONFIG),
    QV_KEY("joysthik_radiochat", pad_radiochat, _KEYCONFIG), QV_KEY("joysthik_help", pad_help, _KEYCONFIG),
    QV_KEY("joysthik_tab", pad_tab, _KEYCONFIG),             QV_KEY("joysthik_esc", pad_esc, _KEYCONFIG),
};

constexpr Byte_key KEYBOARD_KEYS[] = {
    QV_KEY("keyboad_left", key_left, _KEYCONFIG),           QV_KEY("keyboad_right", key_right, _KEYCONFIG),
    QV_KEY("keyboad_up", key_up, _KEYCONFIG),               QV_KEY("keyboad_down", key_down, _KEYCONFIG),
    QV_KEY("keyboad_attack1", key_attack1, _KEYCONFIG),     QV_KEY("keyboad_attack2", key_attack2, _KEYCONFIG),
    QV_KEY("keyboad_jump", key_jump, _KEYCONFIG),           QV_KEY("keyboad_dash", key_dash, _KEYCONFIG),
    QV_KEY("keyboad_autoaim", key_autoaim, _KEYCONFIG),     QV_KEY("keyboad_ok", key_ok, _KEYCONFIG),
    QV_KEY("keyboad_cancel", key_cancel, _KEYCONFIG),       QV_KEY("keyboad_attack3", key_attack3, _KEYCONFIG),
    QV_KEY("keyboad_radiochat", key_radiochat, _KEYCONFIG), QV_KEY("keyboad_help", key_help, _KEYCONFIG),
};

#undef QV_KEY

// Gives a pointer into the constant table, or null when the name is not in it; the caller uses the
// offset to reach the binding inside the record.
template <size_t N>
const Byte_key* find_key(const Byte_key (&table)[N], std::string_view key) {
    for (const auto& k : table)
        if (key == k.key) return &k;
    return nullptr;
}

} // namespace

// Fills the parser's own copy of the key settings, which the enclosing block takes over once this
// one is parsed. A line that does not have exactly two tokens is passed over without a message.
bool Game_cfg_keycfg::read_line(const Token_list& t, Line_pos&, Line_pos) {
    if (t.size() != 2) return true;
    auto* bytes = reinterpret_cast<uint8_t*>(&keys);
    if (set_byte_key(KEY_BYTES, std::size(KEY_BYTES), &keys, t)) return true;
    if (const Byte_key* k = find_key(PAD_KEYS, t[0])) {
        cfg_input_name(t[0], t[1], true, bytes[k->offset], unknown);
    } else if (const Byte_key* k2 = find_key(KEYBOARD_KEYS, t[0])) {
        cfg_input_name(t[0], t[1], false, bytes[k2->offset], unknown);
    } else if (t[0] == "raxis_min") {
        keys.analog_threshold = cfg_int(t[0], t[1], keys.analog_threshold);
    } else if (t[0].size() == 11 && t[0].substr(0, 10) == "radiochat_" && t[0][10] >= '0' && t[0][10] <= '9') {
        // The length test comes first, so that character 10 exists when it is read. That one digit
        // is the index, 0 to 9: radiochat_7 sets entry 7, while radiochat_10 has 12 characters and
        // is reported as unknown.
        cfg_byte(t[0], t[1], keys.radio_messages[t[0][10] - '0']);
    } else {
        unknown_name(unknown, t[0], "setting");
    }
    return true;
}

bool Game_cfg_network::read_line(const Token_list& t, Line_pos&, Line_pos) {
    if (t.size() != 2) return true;
    if (t[0] == "ip_addr") {
        cfg_text("ip_addr", net.ip_addr, t[1]);
    } else if (t[0] == "password") {
        cfg_text("password", net.password, t[1]);
    } else if (t[0] == "name") {
        cfg_text("name", net.name, t[1]);
    } else if (t[0] == "port") {
        // Any 32-bit number is accepted here; the port is brought into its range later, by
        // validate_game_config.
        net.port = cfg_int(t[0], t[1], net.port);
    } else if (t[0] == "delay") {
        net.delay = cfg_int(t[0], t[1], net.delay);
    } else if (t[0] == "keyrate") {
        net.keyrate = cfg_int(t[0], t[1], net.keyrate);
    } else {
        unknown_name(unknown, t[0], "setting");
    }
    return true;
}

// The two inner parsers need defaults of their own because their whole records are copied over the
// ones in config. Without them, a setting missing from a keyconfig block would replace the default
// with whatever the parser's record happened to hold.
Game_cfg_item::Game_cfg_item() {
    set_defaults(config);
    network.net.set_defaults();
    default_key_config(keycfg.keys);
}

bool Game_cfg_item::open_block(const Token_list& t, Line_pos& cursor, Line_pos end) {
    // The names a block's parser did not know join this block's, in file order.
    const auto take_unknown = [this](Cfg_unknown_names& from) {
        unknown.insert(unknown.end(), from.begin(), from.end());
        // Emptied after the move, so that the names of one network block are not added again when
        // the next block goes through the same parser.
        from.clear();
    };
    if (t[0] == "keyconfig") {
        keycfg.parse(cursor, end);
        // Replaces the whole record, including fields the block did not mention, which carry the
        // parser's values.
        config.keyconfig = keycfg.keys;
        take_unknown(keycfg.unknown);
        return true;
    }
    for (int n = 0; n < 8; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "network#%d", n);
        // An exact comparison, so only network#0 to network#7 match; network#8 has no slot and is
        // reported as an unknown block.
        if (t[0] == name) {
            network.parse(cursor, end);
            config.presets[n] = network.net;
            // The file has no line for this mark: the presence of the block is what makes a slot
            // used. It must follow the copy above, which overwrites the field.
            config.presets[n].used = 1;
            take_unknown(network.unknown);
            return true;
        }
    }
    unknown_name(unknown, t[0], "block");
    return decline_block();
}

bool Game_cfg_item::read_line(const Token_list& t, Line_pos&, Line_pos) {
    if (t.size() != 2) return true;
    if (set_byte_key(CONFIG_BYTES, std::size(CONFIG_BYTES), &config, t)) return true;
    if (t[0] == "screen_width") {
        config.screen_width = cfg_int(t[0], t[1], config.screen_width);
    } else if (t[0] == "screen_height") {
        config.screen_height = cfg_int(t[0], t[1], config.screen_height);
    } else {
        unknown_name(unknown, t[0], "setting");
    }
    return true;
}

// Admits GameConfig alone at the top level and notes for load whether such a block was there and
// whether it was closed.
bool Game_cfg::open_block(const Token_list& t, Line_pos& cursor, Line_pos end) {
    if (t[0] != "GameConfig") return decline_block();
    settings_block_seen_ = true;
    // Asked while cursor still stands at the start of the block, before the parser below is given
    // it.
    if (block_closed(cursor, end)) settings_block_closed_ = true;
    return item.parse(cursor, end);
}

// For text that does not come through load: no file is involved, so the message has no ending
// about a kept copy, and the values are not range-checked.
void Game_cfg::parse_text(std::string_view text) {
    parse_lines_of(text);
    if (!item.unknown.empty()) qv::console_write(unknown_names_line("game.cfg", item.unknown, ""));
}

// The lines are views into text, not copies, so text must stay alive until parsing has finished.
void Game_cfg::parse_lines_of(std::string_view text) {
    // Lines as a 1024-byte line reader delivers them: a longer line arrives in parts.
    Text_lines lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t line_end = nl == std::string_view::npos ? text.size() : nl + 1;
        // 1023 leaves room for the terminator of such a reader's buffer. The newline counts as
        // part of the line: one of 1500 bytes arrives as 1023 and 477. A part is never empty, so
        // pos always moves on.
        size_t len = std::min<size_t>(line_end - pos, 1023);
        lines.push_back(text.substr(pos, len));
        pos += len;
    }
    parse_lines(lines, *this);
}

// Tries to put a copy of the file beside it and sets file_state by whether that worked. Both
// messages share one ending, which tells the player where the copy is or why there is none. A null
// what leaves out the first message, for a file whose only trouble is unknown names.
void Game_cfg::keep_damaged_file(const char* path, const char* what, const char* outcome) {
    std::string kept_as, error;
    const bool kept = qv::keep_file_beside(path, kept_as, error);
    file_state = kept ? Cfg_file_state::damaged_kept : Cfg_file_state::damaged_left;
    const std::string ending = kept ? "; the file is kept as " + kept_as
                                    : "; no copy could be made (" + error +
                                          "), so the file stays as it is and the settings are not saved";
    if (what) qv::console_printf("%s %s: %s%s\n", path, what, outcome, ending.c_str());
    if (!item.unknown.empty()) qv::console_write(unknown_names_line(path, item.unknown, ending));
}

// False means nothing was parsed and settings is left as the caller passed it. True means settings
// was filled, possibly from a damaged file, so a caller that wants to know about damage has to
// look at file_state.
bool Game_cfg::load(_GAMECONFIG& settings, const char* path) {
    file_state = Cfg_file_state::missing;
    settings_block_seen_ = settings_block_closed_ = false;
    std::vector<uint8_t> bytes;
    bool too_large = false;
    if (!qv::read_small_file(path, GAME_CFG_MAX_SIZE, bytes, too_large)) {
        struct stat st;
        // Only a file that does not exist counts as missing and gets no message. When stat fails
        // for another reason, such as a folder that may not be searched, the file is treated as
        // one that cannot be read.
        if (stat(path, &st) != 0 && errno == ENOENT) return false;
        if (qv::write_refusal(path) == qv::Write_refusal::not_regular) {
            // A pipe, a folder or a device: never read (a pipe would hold the start up),
            // never kept and never replaced.
            file_state = Cfg_file_state::not_regular;
            qv::console_printf("%s is not a regular file: the defaults are used, and it is not written\n", path);
            return false;
        }
        keep_damaged_file(path, too_large ? "is larger than 1 MiB" : "cannot be read", "the defaults are used");
        return false;
    }
    // Not parse_text, which would print the unknown names at once; here they wait until it is
    // known whether a copy of the file was made.
    parse_lines_of({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    // The first case that applies decides, so a file is copied once at most. Text without a
    // GameConfig block still ends in a true result, with the defaults as its settings.
    if (!settings_block_seen_) {
        keep_damaged_file(path, "holds no settings", "the defaults are used");
    } else if (!settings_block_closed_) {
        // What the file holds before the cut is used.
        keep_damaged_file(path, "ends before its settings do", "the defaults are used for the settings after the cut");
    } else if (!item.unknown.empty()) {
        // Read, but the next write would lose what those lines held: kept first.
        keep_damaged_file(path, nullptr, nullptr);
    } else {
        file_state = Cfg_file_state::read;
    }
    // Runs after damaged files too, as the values read before a cut have not been range-checked
    // yet.
    validate_game_config(item.config, screen_bound);
    settings = item.config;
    return true;
}

namespace {

// Replaces a value outside low to high by the fallback and returns 1, so that the results can be
// summed: a bgm_volume of 150 becomes 50 and counts once. The bounds are cast to the field's type
// before comparing, so they must fit in it. The value is taken by reference, which is why packed
// 32-bit fields come in through a local copy.
template <typename T, typename U>
int check_range(const char* key, T& value, U low, U high, U fallback) {
    if (value >= static_cast<T>(low) && value <= static_cast<T>(high)) return 0;
    qv::console_printf("game.cfg: %s %lld is out of range (%lld to %lld); using %lld\n", key,
                       static_cast<long long>(value), static_cast<long long>(low), static_cast<long long>(high),
                       static_cast<long long>(fallback));
    value = static_cast<T>(fallback);
    return 1;
}

} // namespace

// A display smaller than the minimum still gives the minimum, so a bound made here is never below
// the smallest size allowed.
Screen_bound screen_bound_of_display(int32_t width, int32_t height) {
    return {std::clamp(width, SCREEN_WIDTH_MIN, SCREEN_WIDTH_MAX), std::clamp(height, SCREEN_HEIGHT_MIN, SCREEN_HEIGHT_MAX)};
}

// A size is usable exactly when nearest_usable_screen_size would leave it alone, so the two cannot
// disagree.
bool screen_size_usable(int32_t width, int32_t height, Screen_bound bound) {
    int32_t w = width, h = height;
    nearest_usable_screen_size(w, h, bound);
    return w == width && h == height;
}

void nearest_usable_screen_size(int32_t& width, int32_t& height, Screen_bound bound) {
    // The bound is limited again because it may not come from screen_bound_of_display: std::clamp
    // is undefined when its upper limit is below its lower one. Width and height are limited
    // separately, so the proportions may change.
    const Screen_bound b = screen_bound_of_display(bound.width, bound.height);
    width = std::clamp(width, SCREEN_WIDTH_MIN, b.width);
    height = std::clamp(height, SCREEN_HEIGHT_MIN, b.height);
}

// Corrects the config in place and returns how many values were replaced. Most fields go back to
// their default, but the screen size goes to the nearest usable one, and width and height together
// count as one correction.
int validate_game_config(_GAMECONFIG& c, Screen_bound bound) {
    _GAMECONFIG d;
    Game_cfg_item::set_defaults(d);
    int fixed = 0;
    // The int() casts give the fallback the same type as the two literal bounds, as all three
    // share one template parameter.
    fixed += check_range("screen_mode", c.screen_mode, 0, 1, int(d.screen_mode));
    fixed += check_range("screen_fps", c.screen_fps, 1, 3, int(d.screen_fps));
    fixed += check_range("screen_textuer", c.screen_textuer, 0, 1, int(d.screen_textuer));
    // Screen size: one line for the pair, naming the size used instead.
    int32_t w = c.screen_width, h = c.screen_height;
    nearest_usable_screen_size(w, h, bound);
    if (w != c.screen_width || h != c.screen_height) {
        const Screen_bound b = screen_bound_of_display(bound.width, bound.height);
        // Printed before the assignment below, while the config still holds the refused size.
        qv::console_printf("game.cfg: screen size %d x %d is out of range (%d x %d to %d x %d); using %d x %d\n",
                           c.screen_width, c.screen_height, SCREEN_WIDTH_MIN, SCREEN_HEIGHT_MIN, b.width, b.height, w,
                           h);
        c.screen_width = w;
        c.screen_height = h;
        ++fixed;
    }
    fixed += check_range("bgm", c.bgm, 0, 1, int(d.bgm));
    fixed += check_range("se", c.se, 0, 1, int(d.se));
    fixed += check_range("cv", c.cv, 0, 1, int(d.cv));
    fixed += check_range("bgm_volume", c.bgm_volume, 0, 100, int(d.bgm_volume));
    fixed += check_range("se_volume", c.se_volume, 0, 100, int(d.se_volume));
    fixed += check_range("cv_volume", c.cv_volume, 0, 100, int(d.cv_volume));
    fixed += check_range("savelog", c.savelog, 0, 1, int(d.savelog));
    fixed += check_range("backstop", c.backstop, 0, 1, int(d.backstop));
    _KEYCONFIG& k = c.keyconfig;
    const _KEYCONFIG& dk = d.keyconfig;
    fixed += check_range("joystick_on", k.layout, 0, 2, int(dk.layout));
    fixed += check_range("mouse_sensitivity", k.mouse_sensitivity, 1, 255, int(dk.mouse_sensitivity));
    fixed += check_range("mouse_y-axis_reverse", k.invert_y, 0, 1, int(dk.invert_y));
    int32_t threshold = k.analog_threshold;
    fixed += check_range("raxis_min", threshold, 0, 128, dk.analog_threshold);
    // Written back from the copy, whether or not the check changed it.
    k.analog_threshold = threshold;
    for (int i = 0; i < 10; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "radiochat_%d", i);
        // 0 is a key with no phrase (the dialog's empty choice); 1..13 the phrases.
        fixed += check_range(key, k.radio_messages[i], 0, RADIO_DIALOG_PHRASES, int(dk.radio_messages[i]));
    }
    // Each slot is checked, used or not, so the default port of a preset must lie within the range
    // too; otherwise an empty slot would print a line and add to the count.
    for (auto& p : c.presets) {
        int32_t port = p.port;
        fixed += check_range("port", port, 1, 65535, DEFAULT_SERVER_PORT);
        p.port = port;
    }
    return fixed;
}
