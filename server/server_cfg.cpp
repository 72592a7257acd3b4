#include "server/server_cfg.h"

#include "data/file_io.h"
#include "data/number_parse.h"
#include "game/core/random_source.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"
#include "server/server_state.h"
#include "server/value_limits.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The key whose value must never be lost to damage: without it the room would be open.
constexpr std::string_view PASSWORD_KEY = "server_password";

// The file being read: its label, its first line, what the parsers could not take, by
// line, and the lines to print when the file is taken. The reader runs on the main thread; a fuzz target or
// a test reading files on other threads gets its own.
struct Cfg_reading {
    std::string label = "server.cfg";
    Line_pos first;
    std::map<size_t, std::string> faults;   // line index -> what is wrong (the first said)
    std::set<size_t> password_lines;        // the lines whose server_password was taken
    std::set<size_t> comment_lines;         // the "; ..." lines the parsers took as comments
    std::map<std::string, size_t> key_lines; // each setting given, by its own name -> its line
    size_t server_close = SIZE_MAX;         // the line of the "}" that closed the Server block
    // The text values read (password, name, comment), in file order: stored once the
    // whole file is read.
    struct Text_value {
        size_t index;
        std::string key, text;
    };
    std::vector<Text_value> texts;
    // Said at the start, once the file is taken: a text read one of two ways.
    std::vector<std::string> notes;

    size_t index_of(Line_pos at) const { return static_cast<size_t>(at - first); }
    void fault(size_t index, std::string what) { faults.emplace(index, std::move(what)); }
    void fault(Line_pos at, std::string what) { fault(index_of(at), std::move(what)); }
    // Notes that the setting (by its own name; `written`: what the line calls it) is given on this line;
    // false, with a fault naming both lines, when an earlier line gave it already.
    bool given_once(const std::string& setting, std::string_view written, Line_pos at) {
        const size_t index = index_of(at);
        const auto [it, first_time] = key_lines.emplace(setting, index);
        if (first_time) return true;
        fault(index, std::string(written) + " is given twice, on line " + std::to_string(it->second + 1) +
                         " and on line " + std::to_string(index + 1) + ": keep the one you mean and remove the other");
        return false;
    }
};
thread_local Cfg_reading reading;

std::string shown(std::string_view cp932, size_t max_bytes = 64) {
    return qv::cp932_to_utf8(cp932.substr(0, qv::cp932_cut_length(cp932, max_bytes)));
}

// The start of a line about a line of the file being read.
std::string line_note(size_t index) { return reading.label + " line " + std::to_string(index + 1) + ": "; }

// A token of the file as the operator sees it: UTF-8 as it stands, anything else as CP932.
std::string shown_token(std::string_view token) {
    token = token.substr(0, 64);
    if (qv::utf8_valid(token)) return std::string(token);
    return shown(token);
}

// The process's music source for defaults when a configuration names none.
Random_source& default_music_random() {
    static Clock_random source;
    return source;
}

std::string field_text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// A number of the file checked against its limit (looked up under limit_key; a key
// without one takes any 32-bit number). A value that is not one whole number (decimal,
// or hexadecimal after "0x"), or lies outside the limit, is a fault of the line: a value
// is never cut to its leading digits.
bool read_number(Line_pos at, std::string_view key, std::string_view limit_key, std::string_view value,
                 int32_t& out) {
    Value_limit range{};
    const Whole_value read = read_whole_value(value, find_value_limit(limit_key), out, range);
    if (read == Whole_value::not_a_number) {
        reading.fault(at, shown_token(key) + " " + shown_token(value) + " is not a number (" + WHOLE_NUMBER_HINT + ")");
        return false;
    }
    if (read == Whole_value::out_of_range) {
        char limits[96];
        std::snprintf(limits, sizeof limits, " is out of range (%.0f to %.0f)", range.low, range.high);
        reading.fault(at, shown_token(key) + " " + shown_token(value) + limits);
        return false;
    }
    return true;
}

// A switch of the file: 1 for any non-zero number, 0 for zero.
bool read_switch(Line_pos at, std::string_view key, std::string_view value, uint8_t& out) {
    int32_t v = 0;
    if (!read_number(at, key, key, value, v)) return false;
    out = v != 0 ? 1 : 0;
    return true;
}

// A value token is a plain word or one text between two double quotes: a quote anywhere
// else would leave the value the operator meant unknown.
bool value_quoting_ok(std::string_view token) {
    const size_t quotes = static_cast<size_t>(std::count(token.begin(), token.end(), '"'));
    if (quotes == 0) return true;
    return quotes == 2 && token.size() >= 2 && token.front() == '"' && token.back() == '"';
}

struct Rule_int_key {
    const char* key;
    size_t offset;
};

#define QV_RULE_INT(name) {#name, offsetof(_GAMERULE, name)}
constexpr Rule_int_key rule_int_keys[] = {
    QV_RULE_INT(game_type), QV_RULE_INT(game_time), QV_RULE_INT(game_win),  QV_RULE_INT(game_team),
    QV_RULE_INT(game_bgm),  QV_RULE_INT(game_flg),  QV_RULE_INT(game_dash), QV_RULE_INT(game_hp),
    QV_RULE_INT(game_shot), QV_RULE_INT(game_cpulv),
};
#undef QV_RULE_INT

// The machine index of "game_usechara_<d>" (or the misspelt "game_ueschara_<d>"), else -1.
int machine_key_index(std::string_view key) {
    for (std::string_view prefix : {std::string_view("game_usechara_"), std::string_view("game_ueschara_")}) {
        if (key.size() == prefix.size() + 1 && key.substr(0, prefix.size()) == prefix && key.back() >= '0' &&
            key.back() <= '9')
            return key.back() - '0';
    }
    return -1;
}

// The setting a key sets: its own name, or for the misspelt keys the one they stand for.
std::string setting_name(std::string_view key) {
    if (key == "game_player_nam") return "game_player_num";
    if (const int machine = machine_key_index(key); machine >= 0) return "game_usechara_" + std::to_string(machine);
    return std::string(key);
}

// Text between double quotes of the file: the quotes, carriage returns and line feeds
// could not be written back inside one quoted value.
std::string writable_text(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != '"' && c != '\r' && c != '\n') out += c;
    return out;
}
std::string writable_text(const char* field, size_t size) { return writable_text(field_text(field, size)); }

// A text for a console line: UTF-8 as it is, cut on a letter's boundary.
std::string excerpt(const std::string& utf8) {
    constexpr size_t MOST = 80;
    if (utf8.size() <= MOST) return utf8;
    size_t cut = MOST;
    while (cut > 0 && (static_cast<uint8_t>(utf8[cut]) & 0xC0) == 0x80) --cut;
    return utf8.substr(0, cut) + "...";
}

bool is_ascii(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
}

// Half-width katakana (and ASCII) alone: what CP932 text that is also UTF-8 is made of
// when someone typed it (pairs of a letter ﾂ to ﾟ and one ｡ to ｿ).
bool half_width_only(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<uint8_t>(c);
        return b < 0x80 || (b >= 0xA1 && b <= 0xDF);
    });
}

// The texts, in the order the writer and the configuration name them.
constexpr std::string_view TEXT_KEYS[3] = {PASSWORD_KEY, "server_name", "comment"};

// Whether the reader takes these bytes of the text back as exactly this field.
bool reads_back(std::string_view bytes, const std::string& field, bool password, bool& two_ways) {
    const Cfg_text_reading r = read_cfg_text_value(bytes);
    two_ways = r.two_ways;
    if (r.kind == Cfg_text_reading::Kind::lacking) return false;
    if (password && r.kind == Cfg_text_reading::Kind::bytes) return false;
    return r.field == field;
}

// One text's bytes in the file (see server_cfg_texts); false when no form gives it back.
bool text_form(const std::string& field, const Server_cfg::Text_as_read& read, Server_cfg::Encoding hint,
               bool password, std::string& out, Server_cfg::Encoding& written, std::string& why) {
    using Encoding = Server_cfg::Encoding;
    if (is_ascii(field)) {
        out = field;
        written = Encoding::none;
        return true;
    }
    struct Form {
        Encoding encoding;
        std::string bytes;
        bool ok = false, two_ways = false;
    };
    Form forms[2] = {{Encoding::cp932, field}, {Encoding::utf8, {}}};
    forms[0].ok = reads_back(forms[0].bytes, field, password, forms[0].two_ways);
    // In UTF-8: the bytes it was read from while the field holds what they gave, else
    // the field's letters (CP932 text whose letters convert back to the same bytes).
    if (read.encoding == Encoding::utf8 && !read.utf8.empty() && field == read.cp932) {
        forms[1].bytes = read.utf8;
    } else if (qv::cp932_valid(field)) {
        std::string utf8 = qv::cp932_to_utf8(field), back;
        if (qv::utf8_to_cp932(utf8, back) && back == field) forms[1].bytes = std::move(utf8);
    }
    if (!forms[1].bytes.empty()) forms[1].ok = reads_back(forms[1].bytes, field, password, forms[1].two_ways);

    const Encoding preferred = read.encoding != Encoding::none ? read.encoding : hint;
    const Form* chosen = nullptr;
    for (const Form& f : forms)
        if (f.ok && f.encoding == preferred) chosen = &f;
    for (int pass = 0; pass < 2 && !chosen; ++pass)
        for (const Form& f : forms)
            if (!chosen && f.ok && f.two_ways == (pass == 1)) chosen = &f;
    if (!chosen) return false;
    out = chosen->bytes;
    written = chosen->encoding;
    why.clear();
    const Form& other = forms[chosen == &forms[0] ? 1 : 0];
    if (written != preferred && (preferred != Encoding::none || written == Encoding::utf8)) {
        const char* in = written == Encoding::utf8 ? "UTF-8" : "CP932";
        const char* not_in = written == Encoding::utf8 ? "CP932" : "UTF-8";
        why = std::string(" is written in ") + in + " (in " + not_in +
              (other.ok ? " it would also read as other letters)" : " it would read back as other letters)");
    }
    return true;
}

} // namespace

Cfg_text_reading read_cfg_text_value(std::string_view bytes) {
    using Kind = Cfg_text_reading::Kind;
    Cfg_text_reading r;
    r.field.assign(bytes);
    if (is_ascii(bytes)) return r;
    const bool cp932 = qv::cp932_valid(bytes);
    if (!qv::utf8_valid(bytes)) {
        r.kind = cp932 ? Kind::cp932 : Kind::bytes;
        return r;
    }
    std::string from_utf8;
    if (!qv::utf8_to_cp932(bytes, from_utf8)) {
        // Letters CP932 lacks: the bytes can only be meant as CP932.
        r.kind = cp932 ? Kind::cp932 : Kind::lacking;
        r.two_ways = r.utf8_lacks = cp932;
        return r;
    }
    if (!cp932 || from_utf8 == bytes) {
        r.kind = Kind::utf8;
        r.field = std::move(from_utf8);
        return r;
    }
    r.two_ways = true;
    if (half_width_only(bytes)) {
        r.kind = Kind::cp932;
    } else {
        r.kind = Kind::utf8;
        r.field = std::move(from_utf8);
    }
    return r;
}

// Each text is written so that the reader gives back the bytes its field holds (see the
// header); the reader decides each text on its own, so texts of either encoding may
// stand side by side in one file.
bool server_cfg_texts(const Server_cfg& cfg, Server_cfg_texts& out) {
    using Encoding = Server_cfg::Encoding;
    const Server_Item& s = cfg.item;
    const std::string fields[3] = {
        writable_text(s.server_password, sizeof s.server_password),
        writable_text(s.server_name, sizeof s.server_name),
        writable_text(s.comment, sizeof s.comment),
    };
    const Server_cfg::Text_as_read* const read[3] = {&cfg.password_read, &cfg.name_read, &cfg.comment_read};
    // A text that was ASCII or absent takes the encoding of the texts read, when they agree.
    Encoding hint = Encoding::none;
    bool agree = true;
    for (const auto* r : read) {
        if (r->encoding == Encoding::none) continue;
        if (hint != Encoding::none && hint != r->encoding) agree = false;
        hint = r->encoding;
    }
    if (!agree) hint = Encoding::none;
    std::string* const texts[3] = {&out.password, &out.name, &out.comment};
    Encoding* const encodings[3] = {&out.password_encoding, &out.name_encoding, &out.comment_encoding};
    out.notes.clear();
    bool all = true;
    for (size_t k = 0; k < 3; ++k) {
        std::string why;
        if (text_form(fields[k], *read[k], hint, k == 0, *texts[k], *encodings[k], why)) {
            if (!why.empty()) out.notes.push_back(std::string(TEXT_KEYS[k]) + why);
            continue;
        }
        *texts[k] = fields[k];
        *encodings[k] = Encoding::cp932;
        all = false;
    }
    return all;
}

namespace {

class Cfg_text {
public:
    void line(const char* fmt, int value) {
        char buf[128];
        std::snprintf(buf, sizeof buf, fmt, value);
        text_ += buf;
    }
    void raw(std::string_view s) { text_ += s; }
    void quoted(const char* key_part, const std::string& value) {
        text_ += key_part;
        text_ += '"';
        text_ += value;
        text_ += "\"\n";
    }
    std::string take() { return std::move(text_); }

private:
    std::string text_;
};

} // namespace

bool map_number_of(std::string_view name, int32_t& number) {
    constexpr std::string_view head = "map", tail = ".mqo";
    if (name.size() < head.size() + 1 + tail.size() || name.size() > head.size() + 2 + tail.size()) return false;
    if (name.substr(0, head.size()) != head || name.substr(name.size() - tail.size()) != tail) return false;
    const std::string_view digits = name.substr(head.size(), name.size() - head.size() - tail.size());
    int32_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    number = n;
    return true;
}

// ---- Server_Map ---------------------------------------------------------------

bool Server_Map::add(std::string_view name) {
    int32_t number = 0;
    if (!map_number_of(name, number)) {
        qv::console_printf("%s: map name \"%s\" is not a map file name (map00.mqo to map99.mqo); ignored\n",
                           reading.label.c_str(), shown(name).c_str());
        return false;
    }
    if (names.size() >= SERVER_MAX_MAPS) {
        if (!overflow_reported_)
            qv::console_printf("%s: more than %zu map names; the rest are ignored\n", reading.label.c_str(),
                               SERVER_MAX_MAPS);
        overflow_reported_ = true;
        return false;
    }
    names.emplace_back(name);
    return true;
}

bool Server_Map::open_block(const Token_list&, Line_pos& cursor, Line_pos) {
    reading.fault(cursor, "a block inside the Mapnames block");
    return decline_block();
}

bool Server_Map::read_line(const Token_list& tokens, Line_pos& cursor, Line_pos) {
    if (tokens[0] == ";") {  // a comment line
        reading.comment_lines.insert(reading.index_of(cursor));
        return true;
    }
    if (tokens.size() != 1) {
        reading.fault(cursor, "a Mapnames line holds one map file name, this one " + std::to_string(tokens.size()) +
                                  " words");
        return true;
    }
    if (!value_quoting_ok(tokens[0])) {
        reading.fault(cursor, "a double quote inside the map name");
        return true;
    }
    if (!add(quoted_text(tokens[0]))) reading.fault(cursor, "map name " + shown_token(tokens[0]) + " is not taken");
    return true;
}

// ---- Server_Item --------------------------------------------------------------

void set_default_rule(_GAMERULE& rule, Random_source& random) {
    rule.game_type = 0;
    rule.game_time = 600;
    rule.game_win = 3;
    rule.game_team = 2;
    rule.game_bgm = random_below(random, 6) + 1;
    rule.game_flg = 0;
    qv::cp932_copy_field(rule.mapname, sizeof rule.mapname, SERVER_DEFAULT_MAP);
    for (int i = 0; i < SELECTABLE_MACHINES; ++i) rule.game_usechara[i] = i < 9 ? 1 : 0;
    rule.key_rate = 0;
    rule.delay = 5;
    rule.reserved = 0;
    rule.chat = 0;
    rule.game_player_num = 0;
    rule.game_dash = rule.game_hp = rule.game_shot = PERCENT_UNCHANGED;
    rule.game_cpulv = 5;
}

Server_Item::Server_Item() {
    rule.set_defaults();
}

void Server_Item::set_defaults(Random_source& random) {
    set_default_rule(rule, random);
    game_port = SERVER_DEFAULT_PORT;
    std::memset(server_password, 0, sizeof server_password);
    max_player = SERVER_DEFAULT_MAX_PLAYER;
    std::memset(server_name, 0, sizeof server_name);
    std::memset(comment, 0, sizeof comment);
    regist_server = 0;
    map_names.names.clear();
    map_random = 0;
    logging = 0;
}

bool Server_Item::set_text(char* field, size_t field_size, std::string_view key, std::string_view text) {
    if (text.find_first_of(std::string_view("\"\r\n\0", 4)) != std::string_view::npos) {
        qv::console_printf("%s: %s holds a double quote, a line break or a zero byte; the old value stays\n",
                           reading.label.c_str(), shown(key).c_str());
        return false;
    }
    // A longer text keeps the field's worth (a password cut so still closes the room, as
    // no hello gives it; dropped, it would open it).
    const size_t kept = std::min(text.size(), field_size - 1);
    if (kept < text.size())
        qv::console_printf("%s: %s is longer than %zu bytes; its first %zu bytes are kept\n", reading.label.c_str(),
                           shown(key).c_str(), field_size - 1, kept);
    std::memcpy(field, text.data(), kept);
    std::memset(field + kept, 0, field_size - kept);
    return true;
}

bool Server_Item::open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) {
    if (tokens.size() != 2 || tokens[0] != "Mapnames") {
        reading.fault(cursor, "\"" + shown_token(tokens[0]) + " {\" is no block of the Server block (only \"Mapnames {\" is)");
        return decline_block();
    }
    if (!block_closed(cursor, end)) reading.fault(cursor, "the Mapnames block is not closed");
    reading.given_once("Mapnames", "the Mapnames block", cursor);
    map_names.parse(cursor, end);
    return true;
}

namespace {

// Every key the Server block takes.
bool known_item_key(std::string_view key) {
    static constexpr std::string_view keys[] = {
        "game_player_num", "game_player_nam", "game_port",   "item_time",       "item_flg",
        "key_rate",        "delay",           "max_player",  "regist_server",   "map_random",
        "log_enable",      "chat",            "server_name", "server_password", "comment",
        "mapname"};
    for (std::string_view k : keys)
        if (key == k) return true;
    for (const Rule_int_key& k : rule_int_keys)
        if (key == k.key) return true;
    return machine_key_index(key) >= 0;
}

// A CP932 text longer than its field keeps the field's worth of whole characters (a
// name or comment kept as its bytes, the field's worth of bytes), with one line; true
// when it was cut.
bool cut_to_field(std::string_view key, std::string& text, size_t size, bool whole_characters) {
    const size_t kept = whole_characters ? qv::cp932_cut_length(text, size - 1) : std::min(text.size(), size - 1);
    if (kept == text.size()) return false;
    qv::console_printf("%s: %s is longer than %zu bytes; its first %zu bytes are kept\n", reading.label.c_str(),
                       std::string(key).c_str(), size - 1, kept);
    text.resize(kept);
    return true;
}

// A text value of the file into its field, read on its own (read_cfg_text_value): kept
// in CP932; refused when it cannot be kept (UTF-8 with letters CP932 lacks whose bytes
// are no CP932 text, a password that is no CP932 text: no client could send or show it),
// and when the part its field keeps could not be written back as itself. A text that
// reads two ways is noted with both readings.
void store_text_value(size_t index, std::string_view key, const std::string& text, char* field,
                      size_t size, Server_cfg::Text_as_read& as_read) {
    using Kind = Cfg_text_reading::Kind;
    const bool password = key == PASSWORD_KEY;
    Cfg_text_reading r = read_cfg_text_value(text);
    if (r.kind == Kind::lacking) {
        reading.fault(index, std::string(key) + " \"" + excerpt(text) + "\" holds letters CP932 lacks, which no client can " +
                                 (password ? "send" : "show"));
        return;
    }
    if (password && r.kind == Kind::bytes) {
        reading.fault(index, "server_password is neither UTF-8 nor CP932 text: no client could send it");
        return;
    }
    if (r.two_ways) {
        const std::string as_cp932 = "\"" + excerpt(qv::cp932_to_utf8(text)) + "\"";
        const std::string as_utf8 = "\"" + excerpt(text) + "\"";
        std::string note = line_note(index) + std::string(key);
        if (r.kind == Kind::utf8)
            note += " is read as UTF-8 " + as_utf8 + "; as CP932 it would be " + as_cp932;
        else if (r.utf8_lacks)
            note += " is read as CP932 " + as_cp932 + "; as UTF-8 it would be " + as_utf8 + ", which CP932 lacks";
        else
            note += " is read as CP932 " + as_cp932 + " (half-width katakana); as UTF-8 it would be " + as_utf8;
        reading.notes.push_back(std::move(note));
    }
    as_read = {};
    as_read.encoding = r.kind == Kind::ascii  ? Server_cfg::Encoding::none
                       : r.kind == Kind::utf8 ? Server_cfg::Encoding::utf8
                                              : Server_cfg::Encoding::cp932;
    // A longer text keeps the field's worth; only a text kept whole is written back as
    // the bytes it was read from.
    if (cut_to_field(key, r.field, size, r.kind != Kind::bytes)) {
        std::string form, why;
        Server_cfg::Encoding written;
        if (!text_form(r.field, as_read, as_read.encoding, password, form, written, why)) {
            reading.fault(index, std::string(key) + " is longer than its field, and the part kept would read as other "
                                                    "letters than the whole: shorten it");
            return;
        }
    } else if (r.kind == Kind::utf8) {
        as_read.utf8 = text;
        as_read.cp932 = r.field;
    }
    Server_Item::set_text(field, size, key, r.field);
}

// The texts read into the configuration, each on its own.
void store_text_values(Server_cfg& cfg) {
    Server_Item& item = cfg.item;
    struct Target {
        char* field;
        size_t size;
        Server_cfg::Text_as_read* read;
    };
    const Target targets[] = {
        {item.server_password, sizeof item.server_password, &cfg.password_read},
        {item.server_name, sizeof item.server_name, &cfg.name_read},
        {item.comment, sizeof item.comment, &cfg.comment_read},
    };
    for (const auto& t : reading.texts)
        for (size_t k = 0; k < std::size(targets); ++k)
            if (t.key == TEXT_KEYS[k])
                store_text_value(t.index, TEXT_KEYS[k], t.text, targets[k].field, targets[k].size,
                                 *targets[k].read);
}

} // namespace

bool Server_Item::read_line(const Token_list& t, Line_pos& at, Line_pos) {
    qv::console_printf("%s %d\n", shown(t[0]).c_str(), static_cast<int>(t.size()));
    const std::string_view key = t[0];
    if (key == ";") {  // a comment line
        reading.comment_lines.insert(reading.index_of(at));
        return true;
    }
    if (!known_item_key(key)) {
        reading.fault(at, "unknown key " + shown_token(key));
        return true;
    }
    // A key given twice: the file says two things and either could be meant (a line
    // added below the old one instead of an edit), so neither is taken.
    const std::string setting = setting_name(key);
    if (!reading.given_once(setting, setting == key ? setting : std::string(key) + " (" + setting + ")", at))
        return true;
    if (t.size() != 2) {
        reading.fault(at, shown_token(key) + (t.size() < 2 ? " has no value" : " has more than one value"));
        return true;
    }
    const std::string_view value = t[1];
    if (!value_quoting_ok(value)) {
        reading.fault(at, "the value of " + shown_token(key) + " holds a double quote inside it");
        return true;
    }
    int32_t v = 0;
    for (const Rule_int_key& k : rule_int_keys) {
        if (key == k.key) {
            if (read_number(at, key, key, value, v))
                std::memcpy(reinterpret_cast<char*>(&rule) + k.offset, &v, sizeof v);
            return true;
        }
    }
    if (key == "game_player_num" || key == "game_player_nam") {
        if (read_number(at, key, "game_player_num", value, v)) rule.game_player_num = static_cast<uint8_t>(v);
    } else if (const int machine = machine_key_index(key); machine >= 0) {
        int32_t any = 0;
        if (read_number(at, key, key, value, any)) rule.game_usechara[machine] = any != 0 ? 1 : 0;
    } else if (key == "game_port") {
        if (read_number(at, key, key, value, v)) game_port = static_cast<uint16_t>(v);
    } else if (key == "item_time") {
        if (read_number(at, key, key, value, v)) rule.item_time = static_cast<uint16_t>(v);
    } else if (key == "item_flg") {
        if (read_number(at, key, key, value, v)) rule.item_flg = static_cast<uint8_t>(v);
    } else if (key == "key_rate") {
        if (read_number(at, key, key, value, v)) rule.key_rate = static_cast<uint8_t>(v);
    } else if (key == "delay") {
        if (read_number(at, key, key, value, v)) rule.delay = static_cast<uint8_t>(v);
    } else if (key == "max_player") {
        if (read_number(at, key, key, value, v)) max_player = static_cast<uint8_t>(v);
    } else if (key == "regist_server") {
        read_switch(at, key, value, regist_server);
    } else if (key == "map_random") {
        read_switch(at, key, value, map_random);
    } else if (key == "log_enable") {
        uint8_t on = 0;
        if (read_switch(at, key, value, on)) rule.log_enable = on;
    } else if (key == "chat") {
        if (value == "off") rule.chat = 1;
        else if (value == "on") rule.chat = 0;
        else reading.fault(at, "chat " + shown_token(value) + " is neither on nor off");
    } else if (key == PASSWORD_KEY || key == "server_name" || key == "comment") {
        const size_t index = reading.index_of(at);
        reading.texts.push_back({index, std::string(key), quoted_text(value)});
        if (key == PASSWORD_KEY) reading.password_lines.insert(index);
    } else if (key == "mapname") {
        const std::string name = quoted_text(value);
        int32_t number = 0;
        if (map_number_of(name, number))
            qv::cp932_copy_field(rule.mapname, sizeof rule.mapname, name);
        else
            reading.fault(at, "mapname \"" + shown_token(name) + "\" is not a map file name (map00.mqo to map99.mqo)");
    }
    return true;
}

// ---- Server_cfg ---------------------------------------------------------------

Server_cfg::Server_cfg() { set_defaults(); }

void Server_cfg::set_defaults() { item.set_defaults(random ? *random : default_music_random()); }

bool Server_cfg::open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) {
    if (tokens.size() != 2 || tokens[0] != "Server") {
        reading.fault(cursor, "\"" + shown_token(tokens[0]) + " {\" is no block of the file (only \"Server {\" is)");
        return decline_block();
    }
    if (server_block_seen) reading.fault(cursor, "a second Server block");
    server_block_seen = true;
    if (!block_closed(cursor, end)) reading.fault(cursor, "the Server block is not closed");
    qv::console_write("!\n");
    item.parse(cursor, end);
    if (cursor != reading.first) reading.server_close = reading.index_of(cursor) - 1;
    return true;
}

bool Server_cfg::read_line(const Token_list& tokens, Line_pos& cursor, Line_pos) {
    if (tokens[0] == ";") reading.comment_lines.insert(reading.index_of(cursor));
    else reading.fault(cursor, "a line outside the Server block");
    return true;
}

// ---- reading and writing --------------------------------------------------------

namespace {

std::string line_fault(std::string_view label, size_t index, const std::string& what) {
    return shown(label, 1024) + " line " + std::to_string(index + 1) + ": " + what;
}

// The reader's verdict on a file's bytes: empty when every line was taken, else the
// fault of its earliest line. parsed holds what was read.
std::string read_cfg_text(std::string_view text, std::string_view label, Server_cfg& parsed) {
    if (text.size() > SERVER_CFG_MAX_SIZE)
        return shown(label, 1024) + " is larger than " + std::to_string(SERVER_CFG_MAX_SIZE) + " bytes";
    reading = Cfg_reading{};
    reading.label.assign(label);

    // The lines as the file holds them, empty ones included (so an index is a line of the
    // file). A carriage return may only end a line; a zero byte is in no line a writer makes.
    std::vector<std::string_view> raw;
    for (size_t pos = 0; pos <= text.size();) {
        const size_t nl = text.find('\n', pos);
        const size_t stop = nl == std::string_view::npos ? text.size() : nl;
        if (nl == std::string_view::npos && pos == text.size()) break;
        raw.push_back(text.substr(pos, stop - pos));
        pos = stop + 1;
    }
    Text_lines lines;
    for (size_t i = 0; i < raw.size(); ++i) {
        std::string_view line = raw[i];
        if (line.find('\0') != std::string_view::npos) reading.fault(i, "a zero byte (binary data)");
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find('\r') != std::string_view::npos)
            reading.fault(i, "a carriage return inside the line (line ends of carriage returns alone are not read)");
        lines.push_back(line);
    }
    // The first line is a header that is never read: one that would open or close a
    // block, or hold a setting, is not taken (it would be lost without a word).
    Token_list tokens;
    if (!lines.empty()) {
        tokenize_line(lines[0], tokens);
        if (!tokens.empty() && (tokens.back() == "{" || tokens.front() == "}" || known_item_key(tokens.front())))
            reading.fault(0, "the first line is never read, and this one holds settings: leave it for a title, "
                             "and start the Server block on a later line");
    }
    // After the first line, a line beginning "Eof" ends what is read.
    size_t read_end = lines.size();
    for (size_t i = 1; i < lines.size(); ++i)
        if (lines[i].substr(0, 3) == "Eof") {
            read_end = i;
            break;
        }

    parsed.set_defaults();
    parsed.server_block_seen = false;
    if (!lines.empty()) {
        reading.first = lines.begin();
        Line_pos cursor = lines.begin();
        const Line_pos end = lines.begin() + static_cast<ptrdiff_t>(read_end);
        parsed.parse(cursor, end);
        // The top level ends only at the end: a "}" there closes no block (the parse
        // stops after it, at the end or before it).
        if (cursor != reading.first) {
            const size_t last = reading.index_of(cursor) - 1;
            tokenize_line(lines[last], tokens);
            if (!tokens.empty() && tokens.front() == "}" && last != reading.server_close)
                reading.fault(last, "a \"}\" that closes no block");
        }
    }
    store_text_values(parsed);
    if (!parsed.server_block_seen)
        reading.fault(lines.empty() ? 0 : lines.size() - 1, "no Server block (a line \"Server {\" after the first)");
    // A password line the reader did not take, anywhere in the file (after "Eof", in a
    // block it skipped, on the first line), would leave the room open to everyone.
    // (A quoted text that names the key, and a comment line the parsers took, such as
    // "; server_password was ...", are no such lines.)
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(PASSWORD_KEY) == std::string_view::npos || reading.password_lines.count(i) ||
            reading.comment_lines.count(i))
            continue;
        tokenize_line(lines[i], tokens);
        for (std::string_view token : tokens)
            if (token.find('"') == std::string_view::npos && token.find(PASSWORD_KEY) != std::string_view::npos) {
                reading.fault(i, "this server_password is not read (it lies outside the Server block's own lines)");
                break;
            }
    }
    if (reading.faults.empty()) return {};
    const auto& first = *reading.faults.begin();
    return line_fault(label, first.first, first.second);
}

} // namespace

bool parse_server_cfg_text(std::string_view text, std::string_view label, Server_cfg& cfg, Server_State& state) {
    Server_cfg parsed;
    parsed.random = cfg.random;
    const std::string fault = read_cfg_text(text, label, parsed);
    if (!fault.empty()) {
        cfg.fault = fault;  // the settings stay as they were
        return false;
    }
    Server_Item& item = parsed.item;
    bool any_machine = false;
    for (uint8_t on : item.rule.game_usechara) any_machine |= on != 0;
    if (!any_machine) {
        qv::console_printf("%s: no machine may be chosen; machines 0 to 8 are allowed\n", reading.label.c_str());
        for (int i = 0; i < SELECTABLE_MACHINES; ++i) item.rule.game_usechara[i] = i < 9 ? 1 : 0;
    }
    Random_source* const random = cfg.random;
    cfg = parsed;
    cfg.random = random;
    cfg.fault.clear();
    for (const std::string& note : reading.notes) qv::console_printf("%s\n", note.c_str());
    qv::console_printf("Server name : %s\n", qv::cp932_to_utf8(field_text(item.server_name, sizeof item.server_name)).c_str());
    qv::console_printf("Comment     : %s\n", qv::cp932_to_utf8(field_text(item.comment, sizeof item.comment)).c_str());
    state.running_rule = cfg.item.rule;
    qv::console_write("MAPNAMES=======\n");
    for (const std::string& name : cfg.item.map_names.names) qv::console_printf("%s\n", shown(name).c_str());
    qv::console_write("==============\n");
    return true;
}

bool load_server_cfg(const std::string& path, Server_cfg& cfg, Server_State& state) {
    cfg.fault.clear();
    std::vector<uint8_t> bytes;
    bool missing = false;
    std::string error;
    // One byte over the largest size tells a file too large from one just that large.
    if (!qv::read_file_start(path, SERVER_CFG_MAX_SIZE + 1, bytes, missing, error)) {
        struct stat st;
        if (missing && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            // A link to nothing is not a missing file: writing the defaults would replace it.
            cfg.fault = shown(path, 1024) + " is a symbolic link to a file that does not exist";
            return false;
        }
        if (missing) return false;  // no file: the caller's defaults
        cfg.fault = error;          // there but unreadable: nothing changes
        return false;
    }
    return parse_server_cfg_text({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, path, cfg, state);
}

bool load_server_cfg(const std::string& path, Server_cfg& cfg) {
    return load_server_cfg(path, cfg, server_shared_state());
}

std::string server_cfg_text(const Server_cfg& cfg) {
    Server_cfg_texts texts;
    server_cfg_texts(cfg, texts);
    const Server_Item& s = cfg.item;
    const _GAMERULE& r = s.rule;
    Cfg_text w;
    w.raw("\n\n\nServer {\n");
    w.line("        game_type        %d\n", r.game_type);
    w.line("        game_time        %d\n", r.game_time);
    w.line("        game_win         %d\n", r.game_win);
    w.line("        game_team        %d\n", r.game_team);
    w.line("        game_bgm         %d\n", r.game_bgm);
    w.line("        game_flg         %d\n", r.game_flg);
    w.line("        game_player_num  %d\n", r.game_player_num);
    w.line("        game_dash        %d\n", r.game_dash);
    w.line("        game_hp          %d\n", r.game_hp);
    w.line("        game_shot        %d\n", r.game_shot);
    w.line("        game_cpulv       %d\n", r.game_cpulv);
    for (int i = 0; i < SELECTABLE_MACHINES; ++i) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "        game_usechara_%d %d\n", i, r.game_usechara[i] ? 1 : 0);
        w.raw(buf);
    }
    w.line("        game_port        %d\n", s.game_port);
    w.quoted("        server_password  ", texts.password);
    w.line("        max_player       %d\n", s.max_player);
    w.line("        key_rate         %d\n", r.key_rate);
    w.line("        delay            %d\n", r.delay);
    w.quoted("        server_name      ", texts.name);
    w.quoted("        comment          ", texts.comment);
    w.raw(s.regist_server ? "        regist_server    1\n" : "        regist_server    0\n");
    w.raw(r.log_enable ? "        log_enable       1\n" : "        log_enable       0\n");
    w.raw(r.chat ? "        chat       off\n" : "        chat       on\n");
    w.line("        item_flg         %d\n", static_cast<int8_t>(r.item_flg));
    w.line("        item_time        %d\n", r.item_time);
    w.raw(s.map_random ? "        map_random      1\n" : "        map_random      0\n");
    w.raw("        Mapnames {\n");
    for (const std::string& name : s.map_names.names) {
        char field[SERVER_MAP_NAME_FIELD];
        qv::cp932_copy_field(field, sizeof field, name);
        w.quoted("            ", writable_text(field, sizeof field));
    }
    w.raw("        }\n");
    w.raw("}\nEof\n");
    return w.take();
}

bool save_server_cfg(const std::string& given, const Server_cfg& cfg) {
    // A link is written through to the file it names: replacing the link by a file would
    // leave the operator's own file behind with the old settings.
    std::string path = given;
    struct stat link_st;
    if (lstat(given.c_str(), &link_st) == 0 && S_ISLNK(link_st.st_mode)) {
        char* target = realpath(given.c_str(), nullptr);
        if (!target) {
            qv::console_printf("%s is a symbolic link to a file that does not exist: the settings were not saved\n",
                               shown(given, 1024).c_str());
            return false;
        }
        path = target;
        std::free(target);
    }
    // A file the operator made read-only stays as it is: replacing it through the
    // temporary file would need only the folder's permission. The mode bits count even
    // for a user whom the system lets write anything.
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path.c_str(), W_OK) != 0)) {
        qv::console_printf("%s is read-only: the settings were not saved\n", shown(path, 1024).c_str());
        return false;
    }
    // A text no encoding gives back as it is would be other letters at the next start:
    // the file keeps what it holds.
    Server_cfg_texts texts;
    if (!server_cfg_texts(cfg, texts)) {
        qv::console_printf("%s: the server name, comment and password cannot be written so that they read back as "
                           "they are (one of them is UTF-8 bytes that are no CP932 text): the settings were not "
                           "saved\n",
                           shown(path, 1024).c_str());
        return false;
    }
    for (const std::string& note : texts.notes) qv::console_printf("%s: %s\n", shown(path, 1024).c_str(), note.c_str());
    const std::string text = server_cfg_text(cfg);
    std::string error;
    // The file keeps its mode; made anew it is the operator's alone (it holds the
    // server's password).
    if (qv::write_file_replacing(path, text.data(), text.size(), error, qv::New_file_access::owner_only)) return true;
    qv::console_printf("%s could not be written: %s\n", shown(path, 1024).c_str(), qv::cp932_to_utf8(error).c_str());
    return false;
}
