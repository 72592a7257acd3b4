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

// The file being read: its label, its first line, its texts' encoding, and what the
// parsers could not take, by line. The reader runs on the main thread; a fuzz target or
// a test reading files on other threads gets its own.
struct Cfg_reading {
    std::string label = "server.cfg";
    Line_pos first;
    bool utf8 = false;
    std::map<size_t, std::string> faults;   // line index -> what is wrong (the first said)
    std::set<size_t> password_lines;        // the lines whose server_password was taken
    std::set<size_t> comment_lines;         // the "; ..." lines the parsers took as comments
    std::map<std::string, size_t> key_lines; // each setting given, by its own name -> its line
    size_t server_close = SIZE_MAX;         // the line of the "}" that closed the Server block
    // The text values read (password, name, comment), in file order: stored once the
    // reader knows whether the file's texts are UTF-8.
    struct Text_value {
        size_t index;
        std::string key, text;
    };
    std::vector<Text_value> texts;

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

// Whether texts are UTF-8: every one valid UTF-8, and one with letters outside ASCII.
bool texts_are_utf8(const std::string* const texts[], size_t count) {
    bool beyond_ascii = false;
    for (size_t k = 0; k < count; ++k) {
        if (!texts[k]) continue;
        if (!qv::utf8_valid(*texts[k])) return false;
        beyond_ascii = beyond_ascii || std::any_of(texts[k]->begin(), texts[k]->end(),
                                                   [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
    }
    return beyond_ascii;
}

// The bytes of a text in UTF-8 that the reader takes back as exactly these CP932 bytes,
// else false: the bytes it was read from while the field still holds what they gave,
// or the field converted (CP932 text whose letters convert back to the same bytes).
bool utf8_form(const std::string& cp932, const Server_cfg::Text_as_read& read, std::string& out) {
    if (!read.utf8.empty() && cp932 == read.cp932) {
        out = read.utf8;
        return true;
    }
    if (!qv::cp932_valid(cp932)) return false;
    std::string utf8 = qv::cp932_to_utf8(cp932), back;
    if (!qv::utf8_to_cp932(utf8, back) || back != cp932) return false;
    out = std::move(utf8);
    return true;
}

} // namespace

// The encoding the file's texts are written in is the one they read back in as the same
// bytes. The reader takes the texts as UTF-8 when every one is valid UTF-8 and one holds
// a letter beyond ASCII, else as the bytes they are; so CP932 texts (half-width katakana
// "ﾐｷ" is D0 B7) may read as other letters in UTF-8 ("з"). The file keeps the encoding it
// was read in while that reads back the same; otherwise its texts are written in the
// other one, which then stays (a UTF-8 file is read as UTF-8 again).
bool server_cfg_texts(const Server_cfg& cfg, Server_cfg_texts& out) {
    const Server_Item& s = cfg.item;
    const std::string fields[3] = {
        writable_text(s.server_password, sizeof s.server_password),
        writable_text(s.server_name, sizeof s.server_name),
        writable_text(s.comment, sizeof s.comment),
    };
    // As the bytes they are: read back so unless they would read as UTF-8, and a password
    // must then be CP932 text.
    const std::string* as_is[3] = {&fields[0], &fields[1], &fields[2]};
    const bool as_is_ok = !texts_are_utf8(as_is, 3) && qv::cp932_valid(fields[0]);
    // In UTF-8: read back so when each converts to UTF-8 and back to the same bytes.
    const Server_cfg::Text_as_read* const read[3] = {&cfg.password_read, &cfg.name_read, &cfg.comment_read};
    std::string utf8[3];
    bool utf8_ok = true;
    for (size_t k = 0; k < 3 && utf8_ok; ++k) utf8_ok = utf8_form(fields[k], *read[k], utf8[k]);
    const bool prefer_utf8 = cfg.encoding == Server_cfg::Encoding::utf8;
    const bool write_utf8 = utf8_ok && (prefer_utf8 || !as_is_ok);
    const std::string* chosen = write_utf8 ? utf8 : fields;
    out.password = chosen[0];
    out.name = chosen[1];
    out.comment = chosen[2];
    out.encoding = write_utf8 ? Server_cfg::Encoding::utf8 : Server_cfg::Encoding::cp932;
    return write_utf8 || as_is_ok;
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

// A CP932 text longer than its field keeps the field's worth of whole characters, with
// one line; true when it was cut.
bool cut_to_field(std::string_view key, std::string& cp932, size_t size) {
    const size_t kept = qv::cp932_cut_length(cp932, size - 1);
    if (kept == cp932.size()) return false;
    qv::console_printf("%s: %s is longer than %zu bytes; its first %zu bytes are kept\n", reading.label.c_str(),
                       std::string(key).c_str(), size - 1, kept);
    cp932.resize(kept);
    return true;
}

// A text value of the file into its field: a UTF-8 file's text as CP932 (refused when it
// holds letters CP932 lacks); a password must be one a client can type and send.
void store_text_value(size_t index, std::string_view key, std::string text, char* field, size_t size,
                      Server_cfg::Text_as_read& as_read) {
    if (reading.utf8) {
        std::string cp932;
        if (!qv::utf8_to_cp932(text, cp932)) {
            reading.fault(index, std::string(key) + " \"" + text + "\" holds letters CP932 lacks, which no client can " +
                                     (key == PASSWORD_KEY ? "send" : "show"));
            return;
        }
        // A longer text keeps the field's worth of whole characters; only a text kept
        // whole is written back as the bytes it was read from.
        if (cut_to_field(key, cp932, size)) {
            as_read = {};
        } else {
            as_read.utf8 = text;
            as_read.cp932 = cp932;
        }
        text = cp932;
    } else if (key == PASSWORD_KEY) {
        if (!qv::cp932_valid(text)) {
            reading.fault(index, "server_password is neither UTF-8 nor CP932 text: no client could send it");
            return;
        }
        // Cut, it stays whole characters (and still closes the room: no hello gives it).
        cut_to_field(key, text, size);
    }
    Server_Item::set_text(field, size, key, text);
}


// The texts read into the configuration (the last value of each key counts). They are
// UTF-8 when every one is valid UTF-8 and one holds letters outside ASCII (what editors
// here write), else the CP932 the clients use (or whatever bytes the operator wrote).
void store_text_values(Server_cfg& cfg) {
    Server_Item& item = cfg.item;
    struct Target {
        std::string_view key;
        char* field;
        size_t size;
        Server_cfg::Text_as_read* read;
    };
    const Target targets[] = {
        {PASSWORD_KEY, item.server_password, sizeof item.server_password, &cfg.password_read},
        {"server_name", item.server_name, sizeof item.server_name, &cfg.name_read},
        {"comment", item.comment, sizeof item.comment, &cfg.comment_read},
    };
    constexpr size_t COUNT = std::size(targets);
    const Cfg_reading::Text_value* last[COUNT] = {};
    for (const auto& t : reading.texts)
        for (size_t k = 0; k < COUNT; ++k)
            if (t.key == targets[k].key) last[k] = &t;
    const std::string* texts[COUNT] = {};
    for (size_t k = 0; k < COUNT; ++k) texts[k] = last[k] ? &last[k]->text : nullptr;
    reading.utf8 = texts_are_utf8(texts, COUNT);
    if (!reading.utf8) {
        // What the fields keep of texts longer than them is written back; were that to
        // read as UTF-8 where the whole texts did not, the next read would take other
        // letters than these.
        std::string kept[COUNT];
        const std::string* kept_texts[COUNT] = {};
        const Cfg_reading::Text_value* cut = nullptr;
        for (size_t k = 0; k < COUNT; ++k) {
            if (!last[k]) continue;
            const std::string& text = last[k]->text;
            kept[k] = text.substr(0, k == 0 ? qv::cp932_cut_length(text, targets[k].size - 1) : targets[k].size - 1);
            if (kept[k].size() < text.size() && !cut) cut = last[k];
            kept_texts[k] = &kept[k];
        }
        if (cut && texts_are_utf8(kept_texts, COUNT)) {
            reading.fault(cut->index, cut->key + " is longer than its field, and the part kept would read as other "
                                                 "letters than the whole: shorten it");
            return;
        }
    }
    cfg.encoding = reading.utf8 ? Server_cfg::Encoding::utf8 : Server_cfg::Encoding::cp932;
    for (size_t k = 0; k < COUNT; ++k)
        if (last[k])
            store_text_value(last[k]->index, targets[k].key, last[k]->text, targets[k].field, targets[k].size,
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
    // Texts no encoding of the file gives back as they are would be other letters at the
    // next start: the file keeps what it holds.
    Server_cfg_texts texts;
    if (!server_cfg_texts(cfg, texts)) {
        qv::console_printf("%s: the server name, comment and password cannot be written so that they read back as "
                           "they are (they are UTF-8 bytes that are no CP932 text): the settings were not saved\n",
                           shown(path, 1024).c_str());
        return false;
    }
    if (texts.encoding == Server_cfg::Encoding::utf8 && cfg.encoding != Server_cfg::Encoding::utf8)
        qv::console_printf("%s: its texts are written in UTF-8 (written as CP932 they would read back as other "
                           "letters)\n",
                           shown(path, 1024).c_str());
    const std::string text = server_cfg_text(cfg);
    std::string error;
    // The file keeps its mode; made anew it is the operator's alone (it holds the
    // server's password).
    if (qv::write_file_replacing(path, text.data(), text.size(), error, qv::New_file_access::owner_only)) return true;
    qv::console_printf("%s could not be written: %s\n", shown(path, 1024).c_str(), qv::cp932_to_utf8(error).c_str());
    return false;
}
